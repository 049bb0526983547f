#pragma once

// The log and the push announcement use the system's local 8-bit encoding.
// On Windows that is the user's code page; on a Linux machine started with the
// plain C locale it would be ASCII, which loses every Chinese character, so
// there the locale codec becomes UTF-8.
namespace LocalEncoding {
void ensureUnicodeCapable();
}
