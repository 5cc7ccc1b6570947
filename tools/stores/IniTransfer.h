// Moving the settings between the INI files of a folder and a database store.
//
// What moves is what the INI store reads: sections, keys and values in their order and spelling.
// Comments, blank lines and other lines a person typed by hand, lines before the first section and
// the later copies of a section that stands twice are not carried over (no read ever sees them), so
// only files the library wrote come back byte for byte.
//
// An import reads regular files only, within limits of size, and tells each place where what it
// keeps is not what the file says: a header without "]", a later copy of a section, an entry
// before the first section, bytes that are not CP932 text, a name the INI store would have written
// escaped (kept escaped). A lone CR ends a line, as CR LF and LF do.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "RowSettings.h"

namespace zr2 {

// A file's bytes as the INI store holds them, and back.
StoredFile ParseIniFile(const std::string& bytes);
std::string IniFileBytes(const StoredFile& file);

struct ImportLimits {
  std::uintmax_t fileBytes = std::uintmax_t{64} << 20;
  std::size_t lineBytes = std::size_t{64} << 10;
};

// A place where the import keeps something other than what the file says.
struct ImportNote {
  std::filesystem::path file;
  std::size_t line = 0;  // from 1
  std::string what;
};

struct IniFolder {
  StoredFiles files;
  std::vector<ImportNote> notes;
};

// RA2ZOV.ini and Vellum.ini of folder as an import keeps them. Throws std::runtime_error, naming
// the file, when the folder holds neither file, or one is no regular file, cannot be read, or is
// over a limit.
IniFolder ReadIniFolder(const std::filesystem::path& folder, const ImportLimits& limits = {});

// Reads the folder (ReadIniFolder) into the store, replacing all it held, whatever the notes.
void ImportIni(DatabaseSettingsStore& store, const std::filesystem::path& folder);
// Writes both files into folder (made when missing) as the INI store would have written them, under
// the INI store's locks; a file the store does not hold is removed. Throws std::runtime_error.
void ExportIni(DatabaseSettingsStore& store, const std::filesystem::path& folder);

}  // namespace zr2
