#pragma once
// The three kinds of failure the program reports, under one base. Every message is the
// user-facing Spanish text.

#include <stdexcept>
#include <string>

namespace qz {

// Any failure the program reports to the user.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bad content: a map, a definition file, an unknown protocol name.
class DataError : public Error {
public:
    using Error::Error;
};

// The serial link: no port chosen, the port cannot be opened, a change while connected.
class ConnectionError : public Error {
public:
    using Error::Error;
};

// The file system refused something; carries the system's own message.
class FileError : public Error {
public:
    using Error::Error;
};

}  // namespace qz
