// The file store over the platform's table of embedded files, its sizes of loose files and the
// standard library's file reading. Open files are kept in a list, newest first, so that closing
// releases what opening allocated.
#include "services/file_store.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "jpeg/jpeg.h"
#include "services/byte_buffer.h"
#include "platform/embedded_files.h"
#include "platform/files.h"

namespace {

// An entry of the built-in table: resource number, size and name, with the bytes.
using EmbeddedFile = PlatformEmbeddedFile;

constexpr int32_t kMaxNameLength = 255;
constexpr char kFolderPrefix[] = "Files\\";

struct OpenFileNode {
  const uint8_t* data;  // what OpenFile returned
  OpenFileNode* next;
  int32_t isResource;  // 1: embedded bytes, never freed; 0: allocated here, freed on close
  int32_t size;        // bytes at data
};

OpenFileNode* openFiles = nullptr;

bool SameNameIgnoringCase(const char* a, const char* b) {
  auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
  for (; *a && *b; a++, b++)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

const EmbeddedFile* FindBuiltInFile(const char* name) {
  for (int32_t i = 0; i < PlatformEmbeddedFileCount; i++)
    if (SameNameIgnoringCase(PlatformEmbeddedFiles[i].name, name)) return &PlatformEmbeddedFiles[i];
  return nullptr;
}

// The disk path of a loose name: backslashes become the separator of the file system. False
// when the name is too long.
bool ToDiskPath(const char* name, char (&path)[kMaxNameLength + 1]) {
  size_t length = std::strlen(name);
  if (length > kMaxNameLength) return false;
  for (size_t i = 0; i <= length; i++) path[i] = name[i] == '\\' ? '/' : name[i];
  return true;
}

// Reads the whole file; a short read fails the open instead of handing out unread bytes.
uint8_t* ReadLooseFile(const char* path, int32_t* size) {
  *size = PlatformRegularFileSize(path);
  if (*size < 0) return nullptr;
  FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  // One byte at least, so that an empty file has a pointer of its own to close.
  uint8_t* bytes = new (std::nothrow) uint8_t[*size > 0 ? *size : 1];
  if (bytes && std::fread(bytes, 1, *size, file) != static_cast<size_t>(*size)) {
    delete[] bytes;
    bytes = nullptr;
  }
  std::fclose(file);
  return bytes;
}

const uint8_t* OpenSized(const char* name, int32_t* size) {
  OpenFileNode* node = new (std::nothrow) OpenFileNode{};
  if (!node) return nullptr;
  if (const EmbeddedFile* builtIn = FindBuiltInFile(name)) {
    const uint8_t* bytes = PlatformEmbeddedFileBytes(*builtIn);
    if (!bytes) {
      delete node;
      return nullptr;
    }
    *node = {bytes, nullptr, 1, builtIn->size};
  } else {
    char path[kMaxNameLength + 1];
    int32_t looseSize = 0;
    uint8_t* bytes = ToDiskPath(name, path) ? ReadLooseFile(path, &looseSize) : nullptr;
    if (!bytes) {
      delete node;
      return nullptr;
    }
    *node = {bytes, nullptr, 0, looseSize};
  }
  node->next = openFiles;
  openFiles = node;
  *size = node->size;
  return node->data;
}

// "Files\\" + name, or false when the result would be too long for a name.
bool InFilesFolder(const char* name, char (&path)[kMaxNameLength + 1]) {
  return std::snprintf(path, sizeof path, "%s%s", kFolderPrefix, name) <
         static_cast<int>(sizeof path);
}

}  // namespace

const uint8_t* OpenFile(const char* name) {
  int32_t size = 0;
  return OpenSized(name, &size);
}

void CloseFile(const uint8_t* data) {
  for (OpenFileNode** link = &openFiles; *link; link = &(*link)->next) {
    OpenFileNode* node = *link;
    if (node->data != data) continue;
    if (!node->isResource) delete[] node->data;
    *link = node->next;
    delete node;
    return;
  }
}

int32_t GetFileSize(const char* name) {
  if (const EmbeddedFile* builtIn = FindBuiltInFile(name)) return builtIn->size;
  char path[kMaxNameLength + 1];
  int32_t size = ToDiskPath(name, path) ? PlatformRegularFileSize(path) : -1;
  return size > 0 ? size : 0;
}

uint8_t* LoadFileCopy(const char* name, int32_t* length) {
  *length = 0;
  char path[kMaxNameLength + 1];
  if (!InFilesFolder(name, path)) return nullptr;
  *length = GetFileSize(path);
  if (*length == 0) return nullptr;
  int32_t opened = 0;
  const uint8_t* data = OpenSized(path, &opened);
  if (!data) return nullptr;
  // A loose file may have changed size since it was measured; the bytes read are what count.
  *length = opened;
  uint8_t* copy = opened > 0 ? new (std::nothrow) uint8_t[opened] : nullptr;
  if (copy) std::memcpy(copy, data, opened);
  CloseFile(data);
  return copy;
}

RgbImage* LoadImage(const char* name) {
  char path[kMaxNameLength + 1];
  if (!InFilesFolder(name, path)) return nullptr;
  int32_t size = 0;
  const uint8_t* data = OpenSized(path, &size);
  if (!data) return nullptr;
  if (size == 0) {
    CloseFile(data);
    return nullptr;
  }
  // The decoder reads a buffer of its own kind, so the bytes are copied into one.
  ByteBuffer buffer(size);
  if (buffer.data) std::memcpy(buffer.data, data, size);
  CloseFile(data);
  if (!buffer.data) return nullptr;
  RgbImage* image = nullptr;
  JpegDecoder decoder;
  if (DecodeJpeg(decoder, {buffer.data, buffer.length}, image) != 1) return nullptr;
  return image;
}
