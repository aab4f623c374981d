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
#include <iosfwd>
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

// The ten methods on the demo database (refdb::build with its demo data), in memory, built once
// per process and brought back to that state before each input. An input is up to eight calls,
// made one after the other and separated by a NUL byte; each is a byte that picks the method
// (its low four bits modulo 10: the index in interface order), the decimal separator (0x10: a
// comma, else a point) and whether the call is made inside a transaction of the caller's
// (0x20), then the JSON text of its parameters as the service and the C interface read it. Each
// call answers 0 or 10 and writes its output as JSON; one answering other than 0 leaves every
// table's rows as they were (LOG_MSG aside, where its failure is told).
int methodCalls(const std::uint8_t* data, std::size_t size);

// Writes the seed inputs of methodCalls into `folder`: each method's example of the service
// (service/call_examples.h), on its own and inside a caller's transaction; the example
// declaration of the registration road of docs/walkthrough.md (`declarationFile`); and nfpa
// demo's walk, one input per road of consecutive calls. Tells on `out` what each call of each
// seed answered. fuzz_methods_seeds runs it.
void writeMethodSeeds(const std::string& folder, const std::string& declarationFile,
                      std::ostream& out);

}  // namespace nfpa::fuzz
