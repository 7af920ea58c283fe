#pragma once
// Regional differences: each sub-application's difference folders that fit the area code,
// the frame, the tax-office type, the edition and the installed products are applied from
// the least to the most specific; the state file remembers what was applied.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brantle/datavo.h"

namespace corvell {

// Apply flags of TDifferenceImpl::ApplyForApp.
inline constexpr int kDiffCopyFiles = 1;
inline constexpr int kDiffSetParameters = 2;

// Picks the product-combination folder below a difference folder ("zxtcplb.ini").
class TZXTLB {
 public:
  TZXTLB(std::string appCode, std::string folder);
  // The key of [system] whose value matches the installed products, the shortest value
  // winning (ties keep the first); "" when none matches or the file is missing.
  std::string BestProductKey() const;

  struct Product {
    std::string code, rootPath;
    std::vector<std::string> cpxx;
  };
  const std::vector<Product>& Products() const { return products_; }

 private:
  bool Matches(const std::string& value) const;
  std::string appCode_, folder_;
  std::vector<Product> products_;
};

class TDifferenceImpl {
 public:
  TDifferenceImpl(std::string_view areaCode, bool full);

  // With full the code is kept as it is, else without its first character.
  void SetAreaCode(std::string_view code, bool full);
  const std::string& AreaCode() const { return areaCode_; }

  bool ApplyForApp(const std::string& app, bool force, const std::string& params, int flags, bool& applied);
  bool NeedsApply(const std::string& app, const std::string& params);
  int GetTaxOfficeType(const std::string& app, const std::string& params) const;
  int SignificantAreaLen(const std::string& app, const std::string& code) const;

  // area=folder name pairs below root (native, ends in "/") for the code, shortest area first.
  std::vector<std::pair<std::string, std::string>> ListAreaFolders(const std::string& root,
                                                                   const std::string& code) const;
  bool ApplyAllDifferences(const std::string& app, std::string& zone, const std::string& params, int flags);
  // Folders below `folder` (native, ends in "/"); "" when missing or without a difference file.
  std::string FindFrameDir(const std::string& app, const std::string& folder);
  std::string FindTypeDir(const std::string& app, const std::string& folder, bool withFrame,
                          const std::string& params);
  std::string FindProductDir(const std::string& app, const std::string& folder, bool withFrame);
  std::string FindEditionDir(const std::string& app, const std::string& folder, bool withType, bool withFrame,
                             const std::string& params);
  bool ApplyDiffTree(const std::string& app, const std::string& folder, const std::string& zone, int flags,
                     int folderFlags, const std::string& params, int depth = 0);
  bool ApplyDiffDir(const std::string& app, const std::string& folder, const std::string& zone, int flags);
  bool CopyDiffFile(const std::string& app, const std::string& sourceFolder, const std::string& name,
                    const std::string& type, const std::string& targetDir);

  // The difference root of an app (native, ends in "/"), its file names and its state file.
  static std::string DiffRoot(const std::string& app);
  static std::vector<std::string> DiffFileNames(const std::string& app);
  static std::string StateFile(const std::string& app);
  static bool HasDiffFile(const std::string& app, const std::string& folder);

 private:
  std::string FramePart(const std::string& app, const std::string& folder) const;
  std::string CustomFrameDir(const std::string& app) const;

  std::string areaCode_;
  std::vector<std::string> noInherit_;
  int innerVerType_ = 1;
  bool customLoaded_ = false;
  std::vector<std::string> customDirs_;
};

// Sets a parameter of the bag by its type ("integer", "boolean", "float", else text).
void SetDiffParameter(brantle::TDataVO& bag, const std::string& name, const std::string& type, const std::string& value);

}  // namespace corvell
