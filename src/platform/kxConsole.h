// The process's console: its standard output, standard error and standard input, read and written as bytes in
// the terminal's character set (callers convert).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kx::console {

/// Makes the standard streams ready for the console front end; true when standard output is open. A reader
/// of the output that goes away must not end the process: writes to it are then lost instead. The console
/// writes to a copy of standard output taken here, which stays when library code sets standard output aside.
bool Open();

/// The native line end.
std::string_view LineEnd();
/// Whether standard output is a terminal, where the last line can be written over.
bool OutputIsTerminal();
/// Whether standard input is a terminal, where somebody may press a key.
bool InputIsTerminal();
/// Takes a terminal's cursor back to the start of its line, so that the next bytes write over it.
std::string_view LineStart();

/// Writes the bytes to standard output at once, unbuffered. Throws std::runtime_error
/// ("Cannot get STD_OUTPUT_HANDLE") when the process has no standard output.
void Write(std::string_view bytes);
/// Writes the bytes to standard error at once; failures are ignored.
void WriteError(std::string_view bytes);

/// Polled while waiting for input; true gives up the wait.
using StopCheck = std::function<bool()>;

/// Reads one line of standard input, without its line end. nullopt at the end of the input (closed, or no
/// more lines), when the input cannot be read, and when the stop check says so; once the input has ended,
/// every later call returns nullopt at once. When the input is not a terminal, a line end is written to
/// standard output after the read, standing in for the echo of the Enter key that a terminal gives, and five
/// blank lines in a row end the input.
std::optional<std::string> ReadLine(const StopCheck& stopRequested);

}  // namespace kx::console
