#pragma once
// The five exports of a service module, by which the service library starts, queries and
// stops it. Every export catches everything; texts are UTF-8.
#include <cstdint>

#include "sorrel/intf.h"

namespace sorrel {

inline constexpr const char* ServicesInitExport = "ServicesInit_50F165E61988";
inline constexpr const char* SetAppHandleExport = "SetAppHandle_50F165E61988";
inline constexpr const char* SetServiceFactoryExport = "SetServiceFactory_50F165E61988";
inline constexpr const char* GetServiceClassExport = "GetServiceClass_50F165E61988";
inline constexpr const char* ServicesFinalExport = "ServicesFinal_50F165E61988";

// Parameter text "name=value;..." holding "SERVICEDLL=<the module's file>;".
using TServicesInit = void (*)(const char* params);
// The application window handle the module is to use.
using TSetAppHandle = void (*)(uintptr_t handle);
// Ignored: modules find the factory through the window class.
using TSetServiceFactory = void (*)(intptr_t value);
// The class registered under the key, or null. *message (when message is not null)
// receives a text allocated with win::SysAllocString, empty on success, which the caller
// frees with win::SysFreeString; its previous value is not looked at.
using TGetServiceClass = const ServiceClass* (*)(const char* key, char** message);
using TServicesFinal = void (*)();

}  // namespace sorrel
