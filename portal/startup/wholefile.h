#pragma once
// Whole-file helpers. File names in Windows form go through win::NativePath.
#include <string>
#include <string_view>

namespace corvell {

// The file's whole content as a text (its bytes as they are); empty when the file does not
// exist or cannot be read. Never raises.
void ReadWholeFile(std::string_view fileName, std::string& text);
// Creates the file's folder with its missing parents, creates or truncates the file and
// writes the text's bytes. A file that cannot be created raises std::runtime_error naming
// it; errors while writing are swallowed.
void WriteWholeFile(std::string_view fileName, std::string_view text);

}  // namespace corvell
