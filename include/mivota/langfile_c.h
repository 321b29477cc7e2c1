/* Reading language files from C: a small API over the reader of mivota/langfile.h.
 *
 * Open a file from a path or a buffer, look its strings up by number, read its header fields,
 * close it. Every function is safe to call with any bytes in the file; a file that is not a
 * structurally sound language file is refused at open, with an error code, the byte offset of
 * the fault and a one-line message. */
#ifndef MIVOTA_LANGFILE_C_H
#define MIVOTA_LANGFILE_C_H

#include <stddef.h>

#include "mivota/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes; the same numbers as mivota::ReadErrorCode. */
enum {
  MIVOTA_LANGFILE_OK = 0,
  MIVOTA_LANGFILE_TOO_SHORT = 1,
  MIVOTA_LANGFILE_TOO_LARGE = 2,
  MIVOTA_LANGFILE_BAD_SIGNATURE = 3,
  MIVOTA_LANGFILE_BAD_VERSION = 4,
  MIVOTA_LANGFILE_LENGTH_BEYOND_ROOM = 5,
  MIVOTA_LANGFILE_RESERVED_NOT_ZERO = 6,
  MIVOTA_LANGFILE_INDEX_CUT_SHORT = 7,
  MIVOTA_LANGFILE_OFFSET_NOT_CHAINED = 8,
  MIVOTA_LANGFILE_INDEX_OVERRUN = 9,
  MIVOTA_LANGFILE_TOO_MANY_ENTRIES = 10,
  MIVOTA_LANGFILE_ID_TOO_LARGE = 11,
  MIVOTA_LANGFILE_IDS_NOT_ASCENDING = 12,
  MIVOTA_LANGFILE_CANNOT_OPEN = 13,
  MIVOTA_LANGFILE_CANNOT_READ = 14,
  MIVOTA_LANGFILE_OUT_OF_MEMORY = 15,
  MIVOTA_LANGFILE_INVALID_ARGUMENT = 16
};

typedef struct mivota_langfile_error {
  int code;          /* MIVOTA_LANGFILE_OK, or what went wrong */
  size_t offset;     /* the byte where the fault lies, for the structural faults */
  char message[192]; /* one line, without the offset; "" for MIVOTA_LANGFILE_OK */
} mivota_langfile_error;

typedef struct mivota_langfile mivota_langfile;

/* Open a language file. On success returns the file (release it with mivota_langfile_close) and
 * sets error->code to MIVOTA_LANGFILE_OK; on failure returns NULL and fills *error. `error` may
 * be NULL. open_buffer copies the bytes: the buffer may go once it returns. */
MIVOTA_LANGFILE_API mivota_langfile* mivota_langfile_open_path(const char* path,
                                                               mivota_langfile_error* error);
MIVOTA_LANGFILE_API mivota_langfile* mivota_langfile_open_buffer(const void* bytes, size_t size,
                                                                 mivota_langfile_error* error);
MIVOTA_LANGFILE_API void mivota_langfile_close(mivota_langfile* file); /* NULL is allowed */

/* The header. Counted fields keep their room bytes beyond the length. */
typedef struct mivota_langfile_header {
  unsigned version;
  unsigned count; /* text lines of the source, modulo 65,536 */
  unsigned char prog_name_length;
  unsigned char prog_name[8];
  unsigned char lang_id_length;
  unsigned char lang_id[3];
  unsigned char yes_def, no_def, stop_def, yes_norm, no_norm, stop_norm, brack_right, brack_left;
  unsigned char enter_length;
  unsigned char enter[10];
} mivota_langfile_header;

MIVOTA_LANGFILE_API void mivota_langfile_get_header(const mivota_langfile* file,
                                                    mivota_langfile_header* header);

/* One string. The pointers stay valid until the file is closed. */
typedef struct mivota_langfile_entry {
  unsigned id; /* 1 to 500; 0 for a string only key lines made */
  unsigned offset;
  unsigned length;
  const unsigned char* text;      /* the `length` bytes of the stored text */
  const unsigned char* line_text; /* what follows the last 0x00 of the text */
  size_t line_text_length;
  size_t key_count; /* key texts, each ended by a 0x00 in the text */
} mivota_langfile_entry;

MIVOTA_LANGFILE_API size_t mivota_langfile_entry_count(const mivota_langfile* file);
/* Returns 1 and fills *entry for an index below the count; 0 otherwise. */
MIVOTA_LANGFILE_API int mivota_langfile_entry_at(const mivota_langfile* file, size_t index,
                                                 mivota_langfile_entry* entry);
/* Looks up string number `id` in constant time; returns 1 and fills *entry when it exists. */
MIVOTA_LANGFILE_API int mivota_langfile_find(const mivota_langfile* file, unsigned id,
                                             mivota_langfile_entry* entry);
/* Key text `key` (from 0) of an entry, without its 0x00; returns 1 when it exists. */
MIVOTA_LANGFILE_API int mivota_langfile_key(const mivota_langfile_entry* entry, size_t key,
                                            const unsigned char** text, size_t* length);

#ifdef __cplusplus
}
#endif

#endif /* MIVOTA_LANGFILE_C_H */
