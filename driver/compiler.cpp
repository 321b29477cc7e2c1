#include "driver/compiler.h"

#include <string>

#include "driver/diagnostics.h"
#include "langdata/language_file.h"
#include "source/reader.h"
#include "textutil/path.h"

namespace mivota {
namespace {

// The message of a replacement that failed, from how many bytes of its image went out.
Failure WriteFailure(const ReplaceResult& result, std::size_t entries) {
  using Status = ReplaceResult::Status;
  switch (result.status) {
    case Status::kDone:
    case Status::kSameFile:
    case Status::kNotCreated:
      break;
    case Status::kWriteFailed:
      if (result.written < kHeaderSize) return {Message::kErrorWritingHeader};
      if (result.written < kHeaderSize + kIndexEntrySize * entries) {
        return {Message::kErrorWritingIndex};
      }
      return {Message::kErrorWritingFile};
    case Status::kFinishFailed:
      return {Message::kErrorWritingFile};
  }
  return {Message::kCouldntWrite};
}

// Compiles every match in search order; the first failure ends the cycle.
std::optional<Failure> CompileAll(Platform& platform, std::string_view file_spec) {
  // The directory part of the argument goes in front of every source and output name.
  const PathSplit split = SplitPath(file_spec);
  const std::string dir(split.dir);
  const std::string_view pattern = split.name;
  LanguageRecord record;
  std::vector<std::uint8_t> image;
  for (const std::string& entry : platform.ListMatches(dir, pattern)) {
    ClearStringTable(record);
    ResetHeader(record.header);
    PrintMessage(platform, "Reading file ", entry);

    const std::string source_path = dir + entry;
    auto source = platform.OpenSource(source_path);
    if (!source) return Failure{Message::kCouldntOpen, source_path};
    if (auto failure = ReadSource(*source->bytes, record)) {
      if (failure->message == Message::kErrorReading) failure->name = source_path;
      return failure;
    }
    const FileIdentity identity = source->identity;
    source.reset();  // the source is closed before its language file is made

    const std::string output_name = OutputName(record.header);
    PrintMessage(platform, "Writing file ", output_name, ConsoleText::Kind::kCp437);
    if (auto failure = WriteLanguageFile(platform, record, dir, output_name, identity, image)) {
      return failure;
    }
    FreeStringTable(record);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string_view> Arguments(int argc, char** argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::optional<Failure> WriteLanguageFile(Platform& platform, const LanguageRecord& record,
                                         const std::string& dir, const std::string& name,
                                         const FileIdentity& source,
                                         std::vector<std::uint8_t>& image) {
  using Status = ReplaceResult::Status;
  if (FindOutputNameFault(record.header)) return Failure{Message::kCouldntWrite};
  // One look at the output name tells both whether it is the source and whether what stands
  // there may be replaced; the offset limit is checked between the two answers.
  const ReplaceResult begun = platform.BeginReplace(dir, name, source);
  if (begun.status == Status::kSameFile) return Failure{Message::kCouldntWrite};
  if (auto failure = BuildLanguageFile(record, image)) {
    platform.AbandonReplacement();
    return failure;
  }
  if (begun.status != Status::kDone) return Failure{Message::kCouldntWrite};
  ReplaceResult result = platform.WriteReplacement(image);
  if (result.status == Status::kDone) result = platform.CommitReplacement();
  if (result.status == Status::kDone) return std::nullopt;
  return WriteFailure(result, IndexEntryCount(record));
}

int RunCompiler(const std::vector<std::string_view>& args, Platform& platform) {
  PrintBanner(platform);
  if (args.empty()) {
    PrintUsage(platform);
    return kExitSuccess;
  }
  if (auto failure = CompileAll(platform, args.front())) {
    PrintFailure(platform, *failure);
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace mivota
