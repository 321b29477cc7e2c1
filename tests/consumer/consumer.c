/* Prints what a language file holds: `consumer_c FILE ID`, through the C API, from a buffer. */
#include <stdio.h>
#include <stdlib.h>

#include <mivota/langfile_c.h>

/* Returns 2 for a wrong argument count or a file that can't be opened, 1 when the bytes are
   rejected or hold no such string, and 0 once the string is printed. */
int main(int argc, char** argv) {
  /* Static, so that the 200000 bytes don't go on the stack. */
  static unsigned char bytes[200000];
  FILE* in;
  size_t size, i;
  mivota_langfile_error error;
  mivota_langfile* file;
  mivota_langfile_header header;
  mivota_langfile_entry entry;
  const unsigned char* key;
  size_t key_length;

  if (argc != 3) return 2;
  in = fopen(argv[1], "rb");
  if (in == NULL) return 2;
  size = fread(bytes, 1, sizeof bytes, in);
  fclose(in);

  file = mivota_langfile_open_buffer(bytes, size, &error);
  if (file == NULL) {
    printf("error %d at byte %lu: %s\n", error.code, (unsigned long)error.offset, error.message);
    return 1;
  }
  mivota_langfile_get_header(file, &header);
  printf("%.*s.%.*s count %u entries %lu\n", header.prog_name_length, (const char*)header.prog_name,
         header.lang_id_length, (const char*)header.lang_id, header.count,
         (unsigned long)mivota_langfile_entry_count(file));
  if (!mivota_langfile_find(file, (unsigned)atoi(argv[2]), &entry)) {
    printf("no string %s\n", argv[2]);
    mivota_langfile_close(file);
    return 1;
  }
  /* Texts and keys come as a pointer and a length: the precision bounds what printf reads, so no
     terminating 0x00 is needed. */
  printf("string %u: \"%.*s\"", entry.id, (int)entry.line_text_length,
         (const char*)entry.line_text);
  /* Key indexes start at 0; the first one for which the call returns zero ends the loop. */
  for (i = 0; mivota_langfile_key(&entry, i, &key, &key_length); ++i) {
    printf(" key \"%.*s\"", (int)key_length, (const char*)key);
  }
  printf("\n");
  mivota_langfile_close(file);
  return 0;
}
