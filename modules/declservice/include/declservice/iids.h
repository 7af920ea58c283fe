#pragma once
// The interface identifiers of the declaration service module's registered services, in
// the order of its registration table. An interface declared with its service takes its
// constant as IID:
//
//   class IDictMgr : public baseservice::IBaseIntf {
//    public:
//     static constexpr sorrel::TGUID IID = declservice::iid::IDictMgr;
//     ...
//   };
#include <array>
#include <cstddef>

#include "sorrel/intf.h"

namespace declservice::iid {
inline constexpr sorrel::TGUID IEmployeeService = sorrel::GUIDFromText("{79A5D5A7-E54F-4F6A-9CB1-5E1DB0CDCE56}");  // TEmployeeServiceImpl
inline constexpr sorrel::TGUID IEmployeeDao = sorrel::GUIDFromText("{F8110AD6-1847-4F27-8612-7754E5B0AAEE}");  // TEmployeeDaoImpl
inline constexpr sorrel::TGUID IEmployeeDetailService = sorrel::GUIDFromText("{E2350244-DA03-4791-AB2E-BC928D7B96FD}");  // TEmployeeDetailServiceImpl
inline constexpr sorrel::TGUID IEmployeeDetailDao = sorrel::GUIDFromText("{421A6453-8768-40DB-A33C-671104D9E883}");  // TEmployeeDetailDaoImpl
inline constexpr sorrel::TGUID ICompanyService = sorrel::GUIDFromText("{7C3CC662-8890-440A-B618-AE87B612A6B8}");  // TCompanyService
inline constexpr sorrel::TGUID IDwcbxxService = sorrel::GUIDFromText("{2AB2BCA0-7A14-48B8-8652-A6D069F6B8C3}");  // TDwcbxxServiceImpl
inline constexpr sorrel::TGUID IDwcbxxDao = sorrel::GUIDFromText("{5AADFF84-6049-48DF-8E44-3890FC949CB8}");  // TDwcbxxDaoImpl
inline constexpr sorrel::TGUID ISysParamIntf = sorrel::GUIDFromText("{D45F0C1E-3B90-42C5-B3B4-5FC3809D3484}");  // TSysParamImpl
inline constexpr sorrel::TGUID ISysParamDao = sorrel::GUIDFromText("{0A3F1396-6220-4016-9D10-D0AD8A6BE4DC}");  // TSysParamDaoImpl
inline constexpr sorrel::TGUID IDictMgr = sorrel::GUIDFromText("{ED2E729B-499D-42A2-8A62-10901241AA07}");  // TDictMgr
inline constexpr sorrel::TGUID IBgTaskService = sorrel::GUIDFromText("{AAE0B1A9-12ED-4EE3-8C12-603A3A60B3CE}");  // TBgTaskServiceImpl
inline constexpr sorrel::TGUID IHdsbMgr = sorrel::GUIDFromText("{5957D1F1-7BDE-41EF-848C-8DBDCE2D2444}");  // THdsbMgr
// The daily declaration manager's interface; not registered (THdsbMgr publishes IHdsbMgr).
inline constexpr sorrel::TGUID IRcsbMgr = sorrel::GUIDFromText("{BC4820E0-1F8D-443C-B15C-72D5562D30A4}");
inline constexpr sorrel::TGUID IRcsbRyxxDAO = sorrel::GUIDFromText("{F6AF7698-B020-4E4A-9ADB-094F788217DA}");  // TRcsbRyxxDAO
inline constexpr sorrel::TGUID IRcsbmxDAO = sorrel::GUIDFromText("{D993F5FB-05CF-4A4B-A6B9-B864FB28B90D}");  // TRcsbmxDAO
inline constexpr sorrel::TGUID IRcsbDAO = sorrel::GUIDFromText("{26F6445D-5C9D-477D-BB1B-7225EEF4ABCA}");  // TRcsbDAO
inline constexpr sorrel::TGUID IJssbDAO = sorrel::GUIDFromText("{60070494-86BC-427E-AF79-05A1A6A94091}");  // TJssbDAO
inline constexpr sorrel::TGUID IJssbIntf = sorrel::GUIDFromText("{975AEDBE-2FA6-4F11-A48F-F774C4A24C0E}");  // TJssbImpl
inline constexpr sorrel::TGUID IPaymentMgr = sorrel::GUIDFromText("{C3000B2F-AB33-4F69-9F4E-77575669F8B1}");  // TPaymentMgr
inline constexpr sorrel::TGUID IPaymentDAO = sorrel::GUIDFromText("{2FD61146-9AB7-44B6-84FE-95C9AE27331F}");  // TPaymentDAO
inline constexpr sorrel::TGUID IJfgzsbService = sorrel::GUIDFromText("{B628DA53-E6A3-4E22-A835-499059144286}");  // TJfgzsbServiceImpl
inline constexpr sorrel::TGUID IJfgzsbDao = sorrel::GUIDFromText("{7F6C587B-EC57-4CFB-9CD2-66CF176C68CC}");  // TJfgzsbDaoImpl
inline constexpr sorrel::TGUID IJfgzsbjlService = sorrel::GUIDFromText("{C5AE2AB8-F515-4659-ADD4-42B367430F71}");  // TJfgzsbjlServiceImpl
inline constexpr sorrel::TGUID IJfgzsbjlDao = sorrel::GUIDFromText("{95FE5367-607A-4272-B30F-E5F88916902E}");  // TJfgzsbjlDaoImpl
inline constexpr sorrel::TGUID IJfgzsbjlmxService = sorrel::GUIDFromText("{6D528D07-07AC-4D3F-A3C1-302FDC1642DE}");  // TJfgzsbjlmxServiceImpl
inline constexpr sorrel::TGUID IJfgzsbjlmxDao = sorrel::GUIDFromText("{B37A2AF6-7E4D-4D35-BA96-FA97E322E17F}");  // TJfgzsbjlmxDaoImpl

// Interfaces the module implements without registering them: their objects are handed out
// by the registered services.
inline constexpr sorrel::TGUID IDictionary = sorrel::GUIDFromText("{05269C99-AECD-4EB1-AF6A-77FAD36B8542}");  // TDictionary
inline constexpr sorrel::TGUID IEmployeeUpdateInfo = sorrel::GUIDFromText("{B16E8341-DD28-4E20-87A4-E5627F4B1E93}");  // TEmployeeUpdateInfo
inline constexpr sorrel::TGUID IRcsbMx = sorrel::GUIDFromText("{F06AA1FA-C04A-435F-82C9-DC520CA89920}");  // TRcsbMx
}  // namespace declservice::iid

namespace declservice {

// Every registered identifier with the class that implements it, in table order.
struct TServiceIdentity {
  const char* interfaceName;
  sorrel::TGUID iid;
  const char* className;
};

inline constexpr std::array<TServiceIdentity, 25> ServiceIdentities = {{
    {"IEmployeeService", iid::IEmployeeService, "TEmployeeServiceImpl"},
    {"IEmployeeDao", iid::IEmployeeDao, "TEmployeeDaoImpl"},
    {"IEmployeeDetailService", iid::IEmployeeDetailService, "TEmployeeDetailServiceImpl"},
    {"IEmployeeDetailDao", iid::IEmployeeDetailDao, "TEmployeeDetailDaoImpl"},
    {"ICompanyService", iid::ICompanyService, "TCompanyService"},
    {"IDwcbxxService", iid::IDwcbxxService, "TDwcbxxServiceImpl"},
    {"IDwcbxxDao", iid::IDwcbxxDao, "TDwcbxxDaoImpl"},
    {"ISysParamIntf", iid::ISysParamIntf, "TSysParamImpl"},
    {"ISysParamDao", iid::ISysParamDao, "TSysParamDaoImpl"},
    {"IDictMgr", iid::IDictMgr, "TDictMgr"},
    {"IBgTaskService", iid::IBgTaskService, "TBgTaskServiceImpl"},
    {"IHdsbMgr", iid::IHdsbMgr, "THdsbMgr"},
    {"IRcsbRyxxDAO", iid::IRcsbRyxxDAO, "TRcsbRyxxDAO"},
    {"IRcsbmxDAO", iid::IRcsbmxDAO, "TRcsbmxDAO"},
    {"IRcsbDAO", iid::IRcsbDAO, "TRcsbDAO"},
    {"IJssbDAO", iid::IJssbDAO, "TJssbDAO"},
    {"IJssbIntf", iid::IJssbIntf, "TJssbImpl"},
    {"IPaymentMgr", iid::IPaymentMgr, "TPaymentMgr"},
    {"IPaymentDAO", iid::IPaymentDAO, "TPaymentDAO"},
    {"IJfgzsbService", iid::IJfgzsbService, "TJfgzsbServiceImpl"},
    {"IJfgzsbDao", iid::IJfgzsbDao, "TJfgzsbDaoImpl"},
    {"IJfgzsbjlService", iid::IJfgzsbjlService, "TJfgzsbjlServiceImpl"},
    {"IJfgzsbjlDao", iid::IJfgzsbjlDao, "TJfgzsbjlDaoImpl"},
    {"IJfgzsbjlmxService", iid::IJfgzsbjlmxService, "TJfgzsbjlmxServiceImpl"},
    {"IJfgzsbjlmxDao", iid::IJfgzsbjlmxDao, "TJfgzsbjlmxDaoImpl"},
}};

// The registration units over those rows: each registers its rows in one procedure. The
// declaration data-access unit holds four (IRcsbRyxxDAO, IRcsbmxDAO, IRcsbDAO, IJssbDAO),
// every other unit one.
inline constexpr std::array<size_t, 22> ServiceUnitSizes = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4,
                                                            1, 1, 1, 1, 1, 1, 1, 1, 1};

}  // namespace declservice
