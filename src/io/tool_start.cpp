// The executables' common start-up and file checks, for POSIX and Windows.

#include "io/tool_start.h"

#include <cerrno>
#include <iostream>
#include <new>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

int printFailure(const char* message) { return printFailure(message, std::cout); }

int printFailure(const char* message, std::ostream& console) {
  console << message << std::endl;
  return 1;
}

void throwIfOutOfMemory(bool opened) {
  if (!opened && errno == ENOMEM) throw std::bad_alloc();
}

bool isReadableSchema(const TextInputFile& schema, const std::filesystem::path& path) {
  std::error_code error;
  return schema.is_open() && !std::filesystem::is_directory(path, error);
}

bool prepareToolStart() {
  if (!ensureStandardStreamsOpen()) return false;
  ignoreWriteSignals();
  return true;
}

#ifdef _WIN32

bool ensureStandardStreamsOpen() { return true; }

void ignoreWriteSignals() {}

std::filesystem::path argumentPath(const wchar_t* argument) {
  return std::filesystem::path(argument);
}

std::string argumentText(const wchar_t* argument) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, argument, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, argument, -1, text.data(), size, nullptr, nullptr);
  text.pop_back();  // the terminating NUL
  return text;
}

namespace {

// The volume serial number and file index of an existing file, or false.
// The handle has no read or write access: opening it reads nothing and does
// not wait for a pipe's other end.
bool fileIdentity(const std::filesystem::path& path, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE handle =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  return known;
}

// The Win32 full path name: a device name such as NUL or CON, with or
// without a folder before it, becomes \\.\NUL or \\.\CON.
std::wstring fullPathName(const std::filesystem::path& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::wstring();
  std::wstring name(size, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), size, name.data(), nullptr);
  name.resize(length < size ? length : 0);
  return name;
}

}  // namespace

bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  BY_HANDLE_FILE_INFORMATION infoA;
  BY_HANDLE_FILE_INFORMATION infoB;
  if (fileIdentity(a, infoA) && fileIdentity(b, infoB)) {
    return infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
           infoA.nFileIndexHigh == infoB.nFileIndexHigh &&
           infoA.nFileIndexLow == infoB.nFileIndexLow;
  }
  // A device has no file index: two names of one device, such as NUL and
  // nul, are the same file.
  const std::wstring nameA = fullPathName(a);
  const std::wstring nameB = fullPathName(b);
  return nameA.rfind(L"\\\\.\\", 0) == 0 && !nameB.empty() &&
         ::CompareStringOrdinal(nameA.c_str(), static_cast<int>(nameA.size()), nameB.c_str(),
                                static_cast<int>(nameB.size()), TRUE) == CSTR_EQUAL;
}

#else

bool ensureStandardStreamsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor, so this one: those below it are open.
    if (::open("/dev/null", O_RDWR) != fd) return false;
  }
  return true;
}

void ignoreWriteSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

std::filesystem::path argumentPath(const char* argument) { return std::filesystem::path(argument); }

std::string argumentText(const char* argument) { return std::string(argument); }

bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  // stat follows links and opens nothing, so a pipe does not wait for a writer.
  struct stat statA;
  struct stat statB;
  return ::stat(a.c_str(), &statA) == 0 && ::stat(b.c_str(), &statB) == 0 &&
         statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;
}

#endif
