// The program that each library of the project is linked into whole, on its own: it links only
// when everything the library calls is in the libraries it declares.
int main() { return 0; }
