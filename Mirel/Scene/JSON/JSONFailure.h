#pragma once

#include <exception>
#include <string>
#include <vector>

namespace mirel::scene {

// The keys (and array indices written as decimal text) from a record's root to a value.
using JSONCodingPath = std::vector<std::string>;

// Dotted form of a coding path for messages, e.g. "devices.0.transform".
std::string describeCodingPath(const JSONCodingPath& path);

// A failure to read JSON text or a typed record out of a JSON tree.
class JSONDecodingFailure : public std::exception {
public:
    enum class Kind {
        dataCorrupted,  // malformed text, or a value that breaks the record's own rules
        typeMismatch,   // a value of the wrong JSON type
        keyNotFound,    // a required key is missing
        valueNotFound,  // a required value is null
    };

    JSONDecodingFailure(Kind kind, JSONCodingPath codingPath, std::string description);

    Kind kind;
    JSONCodingPath codingPath;
    std::string description;

    const char* what() const noexcept override { return description.c_str(); }
};

// A failure to write a JSON tree (the only kind is an invalid value).
class JSONEncodingFailure : public std::exception {
public:
    explicit JSONEncodingFailure(std::string description);

    std::string description;

    const char* what() const noexcept override { return description.c_str(); }
};

}  // namespace mirel::scene
