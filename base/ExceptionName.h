#pragma once
// Readable class name of an exception, for log entries.

#include <exception>
#include <string>

// The demangled dynamic type of `e` ("std::runtime_error").
std::string ExceptionClassName(const std::exception& e);
