#pragma once

#include <stdexcept>
#include <string>

namespace zelvan {

// Every failure the program raises carries its message text; the steps that
// catch them log the text and either go on or end the step.
class EZelvanError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that should exist does not, or cannot be opened.
class EFileNotFound : public EZelvanError {
public:
    using EZelvanError::EZelvanError;
};

// A file that cannot be opened for the use asked of it (a settings file
// while another one is open, closing one that is not open).
class EFOpenError : public EZelvanError {
public:
    using EZelvanError::EZelvanError;
};

// A value outside the range the program accepts (class values, arguments).
class EArgumentError : public EZelvanError {
public:
    using EZelvanError::EZelvanError;
};

// A table that cannot be used: too few rows, no header.
class EDataError : public EZelvanError {
public:
    using EZelvanError::EZelvanError;
};

// Line reader and DAT file failures.
class ETextStreamException : public EZelvanError {
public:
    using EZelvanError::EZelvanError;
};

}  // namespace zelvan
