#pragma once
// The three kinds of failure the program reports. Every message is the user-facing Spanish text.

#include <stdexcept>
#include <string>

namespace qz {

// Bad content: a map, a definition file, an unknown protocol name.
class DataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The serial link: no port chosen, the port cannot be opened, a change while connected.
class ConnectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file system refused something; carries the system's own message.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace qz
