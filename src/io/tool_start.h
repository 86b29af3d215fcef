// What each executable of the tool does before its own work, and the checks
// and messages with which it opens its files, so that every command behaves
// alike: one message line, exit status 1. lossless-join prints its messages
// on standard output; a command whose document is its standard output
// prints them on standard error.
//
// A main first calls prepareToolStart(), before it opens any file. On
// Windows a main is wmain (its target built with lj_tool_arguments in
// CMakeLists.txt) and its file includes io/expand_wildcards.h, as the
// commands in src/commands/ do, so that its arguments arrive as UTF-16 with
// wildcard patterns expanded; ArgumentChar is the character type of either
// platform. A read failure of the schema comes out of its stream as
// std::ios_base::failure once its exceptions include badbit; exhausted
// memory as std::bad_alloc.

#ifndef LOSSLESS_JOIN_IO_TOOL_START_H_
#define LOSSLESS_JOIN_IO_TOOL_START_H_

#include <filesystem>
#include <iosfwd>
#include <string>

#include "io/text_input.h"

/// The console messages, each printed as one line by printFailure().
inline constexpr char kTwoParametersRequired[] = "Two parameters required!";
inline constexpr char kFileOpenError[] = "File open error!";
inline constexpr char kFileReadError[] = "File read error!";
inline constexpr char kFileWriteError[] = "File write error!";
inline constexpr char kOutOfMemory[] = "Out of memory!";

/// Prints `message` and a line end on standard output, flushed; returns the exit status 1.
int printFailure(const char* message);
/// The same on `console` (std::cerr for a command whose document is its standard output).
/// Allocates nothing on the standard streams, so it can tell of exhausted memory.
int printFailure(const char* message, std::ostream& console);

/// Throws std::bad_alloc when a file did not open (`opened` false) for want of memory: the
/// C library allocates each open file's stream, and an ENOMEM there is exhausted memory,
/// not a missing file.
void throwIfOutOfMemory(bool opened);

/// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that no file that
/// the tool opens later takes one of them; false when one stays closed. Does nothing on
/// Windows, whose C runtime keeps those three slots for the standard streams.
bool ensureStandardStreamsOpen();

/// Ignores SIGPIPE and SIGXFSZ, so that a write to a pipe without a reader or past the
/// file-size limit fails as an error of its stream instead of ending the process. POSIX only.
void ignoreWriteSignals();

/// What every main does first: ensureStandardStreamsOpen(), then ignoreWriteSignals();
/// false, for the exit status 1 without a message, when a standard stream stays closed.
bool prepareToolStart();

/// The character type of main's arguments: wchar_t on Windows (wmain), char elsewhere.
#ifdef _WIN32
using ArgumentChar = wchar_t;
#else
using ArgumentChar = char;
#endif

/// A command-line argument as a file path: its bytes on POSIX, its UTF-16 string on Windows.
std::filesystem::path argumentPath(const ArgumentChar* argument);

/// A command-line argument as UTF-8 (on POSIX its bytes unchanged), for options and text.
std::string argumentText(const ArgumentChar* argument);

/// True when both paths name one existing file of any kind (also a pipe, a device or a
/// socket), through links too: the same device and inode, on Windows the same volume and
/// file index. Neither file is opened for reading or writing, so a pipe does not block.
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

/// True when `schema`, opened from `path`, can be read as a schema file: it opened and
/// `path` is not a folder. Otherwise the tool says kFileOpenError.
bool isReadableSchema(const TextInputFile& schema, const std::filesystem::path& path);

#endif  // LOSSLESS_JOIN_IO_TOOL_START_H_
