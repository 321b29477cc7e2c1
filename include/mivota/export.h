/* What the reader library shows to the programs that use it. The shared library is built with
 * every symbol hidden; MIVOTA_LANGFILE_API marks the functions of its C and C++ API, which stay
 * visible. For the static library the mark changes nothing. */
#ifndef MIVOTA_EXPORT_H
#define MIVOTA_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define MIVOTA_LANGFILE_API __attribute__((visibility("default")))
#else
#define MIVOTA_LANGFILE_API
#endif

#endif /* MIVOTA_EXPORT_H */
