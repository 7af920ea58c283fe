// The registration list service: the list and the tax offices from the data-access object,
// and the list written into the caller's copy of the export template.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/businessobject.h"
#include "declservice/company.h"
#include "declservice/companyimpl.h"
#include "declservice/getters.h"
#include "declservice/sbbase.h"
#include "workbook/workbook.h"

namespace declservice {
namespace {

using sorrel::Ref;

// Prefixes the log line exportData writes on failure; the two reading methods pass the error text
// back without logging it here.
constexpr const char* kClass = "TDwcbxxServiceImpl";

// The data-access object is asked for on every call, so the service keeps no reference to it
// between calls.
Ref<IDwcbxxDao> Dao() {
  Ref<IDwcbxxDao> dao;
  GetDwcbxxDao(dao);
  return dao;
}

// A missing dictionary gives an empty name, so the export leaves that cell blank and still writes
// the rest of the row.
std::string Name(IDictionary* dictionary, const std::string& code) {
  std::string name;
  if (dictionary) dictionary->GetMc(code, name);
  return name;
}

// codes is the path from the top of the tree: exportData passes one, two or three codes to name
// the three levels of an item.
std::string ItemName(ICbxmIntf* tree, std::vector<std::string> codes) {
  std::string name;
  if (tree) tree->GetCbxmMc(codes, name);
  return name;
}

class TDwcbxxServiceImpl final : public baseservice::TImplements<baseservice::TBusinessObject, IDwcbxxService> {
 public:
  bool getData(std::string_view djxh, TDwcbxxList& list, std::string& error, int32_t pageNo, int32_t pageSize,
               std::string_view swjgdm, std::string_view sbjbjgdm, std::string_view dwsbbm) override {
    try {
      return Dao()->getData(djxh, list, error, pageNo, pageSize, swjgdm, sbjbjgdm, dwsbbm);
    } catch (const std::exception& e) {
      // Exceptions end here, so the caller gets false and the text in error.
      error = e.what();
      return false;
    }
  }

  bool exportData(std::string_view fileName, const TDwcbxxList& list, std::string& error) override {
    // Cleared first, so a successful export leaves no text from an earlier call.
    error.clear();
    try {
      Ref<ICbxmIntf> tree;
      GetXzGzDictionary(tree);
      Ref<IDictionary> djzclx, sshy, sbjbjg, swjg;
      GetDjzclxDictionary(djzclx);
      GetSshyDictionary(sshy);
      GetSbjbjgDictionary(sbjbjg);
      GetSwjgDictionary(swjg);

      workbook::TWorkbook book;
      book.Open(std::string(fileName));
      workbook::TWorksheet& sheet = book.Sheet(0);
      int row = 0;
      for (const TDwcbxxEntity& e : list) {
        // Counted up before use: row 0 keeps the template's headings, and the first record goes to
        // row 1 and is numbered "1".
        ++row;
        // The position in this array is the column number, 0 to 12, so the order must match the
        // template's headings.
        const std::string cells[] = {
            std::to_string(row),
            ItemName(tree.get(), {e.zsxmdm}),
            ItemName(tree.get(), {e.zsxmdm, e.zspmdm}),
            ItemName(tree.get(), {e.zsxmdm, e.zspmdm, e.zszmdm}),
            e.ksjfyf,
            e.tzjfyf,
            e.dwcbjfztMc,
            e.dwcbtslbMc,
            Name(djzclx.get(), e.djzclxDm),
            Name(sshy.get(), e.sshyDm),
            e.dwsbbm,
            Name(sbjbjg.get(), e.sbjbjgdm),
            Name(swjg.get(), e.swjgdm),
        };
        // All cells are written as text, the row number included.
        for (int col = 0; col < static_cast<int>(std::size(cells)); ++col) sheet.SetCellText(col, row, cells[col]);
      }
      // Saved once after the last row; an exception while filling the sheet skips the save.
      book.Save();
      return true;
    } catch (const std::exception& e) {
      error = e.what();
      LogOperationException(kClass, "exportData", e.what());
      return false;
    }
  }

  bool getSwjgData(std::string_view djxh, TCodeList& list, std::string& error, std::string_view yxbz) override {
    try {
      return Dao()->getSwjgData(djxh, list, error, yxbz);
    } catch (const std::exception& e) {
      error = e.what();
      return false;
    }
  }
};

constexpr sorrel::TGUID kIids[] = {IDwcbxxService::IID, baseservice::IBusinessObject::IID};

}  // namespace

const sorrel::ServiceClass DwcbxxServiceClass{"TDwcbxxServiceImpl",
                                              &baseservice::CreateBusinessObject<TDwcbxxServiceImpl>, kIids};

}  // namespace declservice
