// Fuzz targets: each takes one input as libFuzzer hands it over and checks the rules that must
// hold for every input. A broken rule throws Violation, which libFuzzer reports as a crash and
// the corpus replay test (tests/fuzz/) as a failure; the errors the code under test may raise
// for bad input are caught inside each target.
//
// The bodies are plain functions so that the regular test suite, built without libFuzzer,
// replays the corpus under fuzz/corpus/<target>/ through them; libfuzzer_main.cpp turns one
// into a fuzzer's LLVMFuzzerTestOneInput.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nfpa::fuzz {

class Violation : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Throws Violation saying `what` of `input` unless `holds`.
void require(bool holds, std::string_view what, std::string_view input);

// The stored-procedure call parser of the SQLite engine: a text either is no call, is a
// malformed call (a database error), or is a call that, written out again, reads back the same.
int procedureCall(const std::uint8_t* data, std::size_t size);

// The literal builders and the field validators. The first byte picks the decimal separator
// and the kind of value, the rest is the value.
int literals(const std::uint8_t* data, std::size_t size);

// The JSON form of Variants and the tool's call: the first byte picks the method, the rest is
// the JSON input.
int jsonInput(const std::uint8_t* data, std::size_t size);

}  // namespace nfpa::fuzz
