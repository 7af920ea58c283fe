#pragma once
// The exports of the cloud client library "CloudBackup/Nimbra.so" as the program binds
// them by name. Texts are zero-terminated GBK; `reply` is the address of the caller's
// pointer to a buffer of kReplyBufferSize bytes (kErrorTextBufferSize for
// getErrorMessage) that the caller allocates and frees. The library writes nothing past
// that buffer: a reply that does not fit answers kCodeReplyTooLong with an empty text.
// Results: 0 success, else an error code (the peer's own codes, or one of the library's
// below). No call throws.
#include <cstdint>

namespace nimbra {

inline constexpr std::int32_t kReplyBufferSize = 4194305;   // 4 MiB and one
inline constexpr std::int32_t kErrorTextBufferSize = 261;

// The library's own codes.
inline constexpr std::int32_t kCodeBadArgument = 901;    // "参数错误"
inline constexpr std::int32_t kCodeLocalFile = 903;      // "本地文件读写失败"
inline constexpr std::int32_t kCodeBadAnswer = 904;      // "服务端应答无法识别"
inline constexpr std::int32_t kCodeBadSignature = 905;   // "签名校验失败"
inline constexpr std::int32_t kCodeSealBroken = 906;     // "文件校验失败"
inline constexpr std::int32_t kCodeReplyTooLong = 907;   // "应答过长"
inline constexpr std::int32_t kCodeInternal = 909;       // "云备份组件内部错误"
inline constexpr std::int32_t kCodeConnection = 998;     // "连接错误"

using TDoService = std::int32_t (*)(const char* sign, const char* userId, const char* token,
                                    const char* servicePath, const char* extra, const char* params,
                                    std::int32_t reserved, char** reply);
using TDoUploadFile = std::int32_t (*)(const char* sign, const char* userId, const char* token,
                                       const char* localFile, const char* fileName, const char* empty1,
                                       const char* empty2, const char* empty3, const char* serverDir,
                                       const char* serverPath, const char* empty4, const char* customFileId,
                                       const char* mode, const char* storageType, const char* storageKey,
                                       std::uint8_t flag, std::int32_t reserved, char** reply);
using TDoDownloadFile = std::int32_t (*)(const char* sign, const char* userId, const char* token,
                                         const char* fileId, const char* serverPath, const char* localFile,
                                         const char* storageKey, std::uint8_t flag, std::int32_t reserved);
using TTestConn = std::int32_t (*)();
using TGetErrorMessage = std::int32_t (*)(std::int32_t code, char** text);
using TInitNetworkConfig = std::int32_t (*)();

}  // namespace nimbra
