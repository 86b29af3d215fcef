// Included by the file that holds an executable's main, and by nothing else:
// it defines the variable with which mingw-w64's start-up expands wildcard
// patterns in the arguments into the matching file names before wmain runs,
// as the Windows C runtime does with wsetargv.obj (see CMakeLists.txt). The
// core library leaves it out, so that the test executable, which links the
// library too, gets its own arguments as written.

#ifndef LOSSLESS_JOIN_IO_EXPAND_WILDCARDS_H_
#define LOSSLESS_JOIN_IO_EXPAND_WILDCARDS_H_

#ifdef __MINGW32__
extern "C" {
int _dowildcard = -1;
}
#endif

#endif  // LOSSLESS_JOIN_IO_EXPAND_WILDCARDS_H_
