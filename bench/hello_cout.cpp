// The memory floor: the smallest C++ program that prints a line through std::cout.
#include <iostream>

int main() { std::cout << "Hello, world" << std::endl; }
