// Numbered failure conditions shared by the whole program.
#pragma once

namespace bramble {

/// A catalogue number: 0 is success, 216-255 the system's own conditions, the rest
/// operating-system and device conditions. A step that returns one cannot have it dropped
/// unnoticed: the caller handles it, or says why it need not.
class [[nodiscard]] ErrorCode {
 public:
  constexpr ErrorCode(int number = 0) : number_(number) {}  // NOLINT: numbers are codes
  /// The catalogue number.
  constexpr int number() const { return number_; }
  /// True for a failure.
  constexpr explicit operator bool() const { return number_ != 0; }
  friend constexpr bool operator==(ErrorCode, ErrorCode) = default;
  /// Writes the number, for logs and test reports.
  template <typename Stream>
  friend Stream& operator<<(Stream& out, ErrorCode code) {
    out << code.number_;
    return out;
  }

 private:
  int number_ = 0;
};

// Being zero, it lets callers write `if (ErrorCode code = ...)` to catch any failure.
inline constexpr ErrorCode kOk = 0;
inline constexpr ErrorCode kOutOfMemory = 7;
inline constexpr ErrorCode kOutOfStringSpace = 14;
inline constexpr ErrorCode kPrinterTimeout = 24;
inline constexpr ErrorCode kPrinterNotReady = 25;
inline constexpr ErrorCode kPrinterOutOfPaper = 27;
// Separate from kBadFileNameLong, which is what ENAMETOOLONG turns into.
inline constexpr ErrorCode kBadFileName = 52;
// Means that the directory is there but the file is not; kPathNotFound is for a missing directory.
// FileSystem::missingError tells the two apart.
inline constexpr ErrorCode kFileNotFound = 53;
inline constexpr ErrorCode kDeviceIoError = 57;
// Also the answer when a freshly created work file cannot be locked.
inline constexpr ErrorCode kFileAlreadyExists = 58;
// Covers an exhausted quota and a write that accepts no bytes, besides a full disk.
inline constexpr ErrorCode kDiskFull = 61;
inline constexpr ErrorCode kInputPastEnd = 62;
inline constexpr ErrorCode kBadRecordNumber = 63;
inline constexpr ErrorCode kBadFileNameLong = 64;
// Covers the limit of the process as well as that of the whole system.
inline constexpr ErrorCode kTooManyFiles = 67;
// A drive letter without a host directory behind it gives this.
inline constexpr ErrorCode kDeviceUnavailable = 68;
inline constexpr ErrorCode kPermissionDenied = 70;
inline constexpr ErrorCode kDiskNotReady = 71;
inline constexpr ErrorCode kDiskMediaError = 72;
// Given for two different drive letters, even if both lead to one host file system, and for a host
// rename between file systems.
inline constexpr ErrorCode kRenameAcrossDisks = 74;
// The fallback of errorFromErrno for host errors without a number of their own.
inline constexpr ErrorCode kPathFileAccess = 75;
inline constexpr ErrorCode kPathNotFound = 76;

inline constexpr ErrorCode kTooManyMatches = 216;
inline constexpr ErrorCode kAlreadyProcessed = 217;
inline constexpr ErrorCode kBadThruDate = 218;
inline constexpr ErrorCode kFormatUnusable = 219;
inline constexpr ErrorCode kBadReformatNumber = 220;
inline constexpr ErrorCode kBalancingRequired = 221;
inline constexpr ErrorCode kVerificationRequired = 222;
inline constexpr ErrorCode kBadStatusSelection = 223;
inline constexpr ErrorCode kStatusMismatch = 224;
inline constexpr ErrorCode kNothingMatches = 225;
/// The format has the reformat asked for on none of its levels.
inline constexpr ErrorCode kReformatNotDefined = 226;
/// Another run holds a lock on the file.
inline constexpr ErrorCode kFileInUse = 230;
/// The file is no longer as the task read it: another program changed or replaced it.
inline constexpr ErrorCode kChangedDuringRun = 231;
/// The file has other names (hard links) that a new file would not replace.
inline constexpr ErrorCode kHardLinked = 232;
/// The user may not write the file.
inline constexpr ErrorCode kWriteProtected = 233;
/// The file was missing and a stopped run's finished work was put in its place.
inline constexpr ErrorCode kCompletedFromStoppedRun = 234;
inline constexpr ErrorCode kOldFormatVersion = 236;
/// EXPORT: standard output could not be written.
inline constexpr ErrorCode kExportOutputFailed = 237;
/// EXPORT: a data file whose format is missing or cannot be used, and whole records were not
/// asked for.
inline constexpr ErrorCode kExportNeedsFormat = 238;
inline constexpr ErrorCode kHistoryEmpty = 243;
inline constexpr ErrorCode kNameHasExtension = 244;
inline constexpr ErrorCode kBadParameters = 245;
inline constexpr ErrorCode kRecordLengthOutOfBounds = 246;
inline constexpr ErrorCode kInputEmpty = 247;
inline constexpr ErrorCode kFirstRecordBeyondEnd = 248;
inline constexpr ErrorCode kOutputExists = 249;
inline constexpr ErrorCode kSameNames = 250;
inline constexpr ErrorCode kCrLfPresent = 251;
inline constexpr ErrorCode kCrLfAbsent = 252;
inline constexpr ErrorCode kBackupGiven = 253;
/// More records than the 16-bit counts of a data file can describe.
inline constexpr ErrorCode kTooManyRecords = 254;
inline constexpr ErrorCode kNotDataFile = 255;

}  // namespace bramble
