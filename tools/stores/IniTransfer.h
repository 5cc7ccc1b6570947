// Moving the settings between the INI files of a folder and a database store.
//
// What moves is what the INI store reads: sections, keys and values in their order and spelling.
// Comments, blank lines and other lines a person typed by hand, lines before the first section and
// the later copies of a section that stands twice are not carried over (no read ever sees them), so
// only files the library wrote come back byte for byte.
#pragma once
#include <filesystem>
#include <string>

#include "RowSettings.h"

namespace zr2 {

// A file's bytes as the INI store holds them, and back.
StoredFile ParseIniFile(const std::string& bytes);
std::string IniFileBytes(const StoredFile& file);

// Reads RA2ZOV.ini and Vellum.ini of folder into the store, replacing all it held. Throws
// std::runtime_error when the folder holds neither file or one cannot be read.
void ImportIni(DatabaseSettingsStore& store, const std::filesystem::path& folder);
// Writes both files into folder (made when missing) as the INI store would have written them, under
// the INI store's locks; a file the store does not hold is removed. Throws std::runtime_error.
void ExportIni(DatabaseSettingsStore& store, const std::filesystem::path& folder);

}  // namespace zr2
