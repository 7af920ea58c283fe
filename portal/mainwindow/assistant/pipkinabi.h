#pragma once
// The exports of the assistant library ("Pipkin/Pipkin.so" in the program folder) and the
// callbacks it is given. The library is not part of this system; whatever takes its place
// binds to these names and argument orders.
//
// Conventions:
//  - every export is extern "C"; texts are UTF-8 and zero-terminated;
//  - a "buffer" argument points to memory of a size the caller chose (the wrapper's sizes);
//    an "in/out" argument is the address of the buffer's address (char**): the library may
//    write into the buffer (at most its size, zero byte included) or replace the address
//    with a zero-terminated text of its own;
//  - the last argument of every export is an out error text: the library leaves it null on
//    success and sets it to a win::SysAllocString text on failure, which the caller frees
//    with win::SysFreeString. Nothing is thrown across an export;
//  - a callback is a (function, data) pair; the library passes the data back unchanged.
#include <cstdint>

extern "C" {

using PipkinError = char**;

// The assistant asks the portal to run a function: a, the item id, the parameter buffer
// (in/out, its size given); the result is the portal's.
using PipkinExecFuncProc = int32_t (*)(void* data, int32_t a, const char* id, char* params, uint32_t size);
// The assistant reports its registered-function list (kind 0) or a click on an item
// (kind 1); params is in/out with its size.
using PipkinNotifyProc = void (*)(void* data, int32_t kind, const char* text, char* params, uint32_t size);
// The assistant asks for the host window and the current monitor parameters.
using PipkinParamsProc = void (*)(void* data, intptr_t* window, char* buffer, uint32_t size);

struct PipkinCallbacks {
  PipkinExecFuncProc execFunc;
  void* execFuncData;
  PipkinNotifyProc notify;
  void* notifyData;
  PipkinParamsProc params;
  void* paramsData;
};

using PipkinStartAppMonitor = void (*)(int32_t, int32_t, PipkinError);
using PipkinStopAppMonitor = void (*)(PipkinError);
using PipkinHidePipkin = void (*)(PipkinError);
using PipkinGetAppRegListInfo = void (*)(int32_t, char** request, char** reply, PipkinError);
using PipkinExecAppRegFunc = int32_t (*)(int32_t, int32_t, const char* code, char** params, PipkinError);
using PipkinExecAppRegFuncByCode = int32_t (*)(int32_t, int32_t, const char* code, char** params, PipkinError);
using PipkinGetAppRegProductList = void (*)(char** list, PipkinError);
using PipkinCheckFuncDisplay = uint8_t (*)(const char* code, char** reply, PipkinError);
using PipkinExecFuncode = int32_t (*)(int32_t, const char* code, char** reply, PipkinError);
using PipkinGetItemIDByCode = void (*)(const char* code, char** itemId, PipkinError);
using PipkinInitMonitor = void (*)(intptr_t window, char** params, const PipkinCallbacks* callbacks, PipkinError);
using PipkinSetApplicationHandle = int32_t (*)(intptr_t, intptr_t, PipkinError);
using PipkinClearFixedOptions = void (*)(const char* topic, PipkinError);
using PipkinAddFixedOptions = void (*)(const char* topic, const char* options, PipkinError);
using PipkinShowPipkinDialog = void (*)(const char*, const char*, const char*, PipkinError);
using PipkinShowPipkinDialogEx = int32_t (*)(uint8_t flag, const char* text, const char* const* texts,
                                             int32_t highIndex, PipkinError);
using PipkinShowPipkin = void (*)(int32_t, PipkinError);
using PipkinRefreshPipkin = void (*)(PipkinError);
using PipkinClosePipkin = void (*)(PipkinError);
using PipkinMovePipkin = void (*)(int32_t, int32_t, uint8_t, PipkinError);
using PipkinSetCustomPipkin = void (*)(int32_t, const char*, const char*, PipkinError);
using PipkinShowPipkinCG = void (*)(int32_t, PipkinError);
using PipkinSetApplicationHandleEx = int32_t (*)(intptr_t, intptr_t, void* value, PipkinError);
using PipkinNotifyAppRegItemClickInfo = void (*)(intptr_t, intptr_t, PipkinError);
using PipkinChangePipkinStyle = void (*)(const char* topic, const char* params, PipkinError);

}  // extern "C"
