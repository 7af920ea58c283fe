// The application URL list and its loader (see deploy/jsonappurls.h).
#include "deploy/jsonappurls.h"

#include <memory>

#include "brantle/frame.h"
#include "brantle/records.h"
#include "startup/wholefile.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {

// The array pointer refers into the document, so the shared document is passed along with it.
TJsonUserDataTypeList::TJsonUserDataTypeList(std::shared_ptr<brantle::TJsonDocument> document,
                                             brantle::TJson::array_t* array)
    : TJsonDataBindingList(std::move(document), array,
                           brantle::JsonItemFactory<brantle::TJsonDataBinding<brantle::IJsonDataBinding>>()) {}

sorrel::Ref<IJsonUserDataTypeList> TJsonAppUrlsType::Get_userData() {
  return ListProperty("userData", userData_);
}

TJsonAppUrlsTypeList::TJsonAppUrlsTypeList(std::shared_ptr<brantle::TJsonDocument> document,
                                           brantle::TJson::array_t* array)
    : TJsonDataBindingList(std::move(document), array, brantle::JsonItemFactory<TJsonAppUrlsType>()) {}

// Item gives the general binding; the query turns it into the entry interface.
sorrel::Ref<IJsonAppUrlsType> TJsonAppUrlsTypeList::Entry(int index) {
  return sorrel::QueryAs<IJsonAppUrlsType>(Item(index));
}

sorrel::Ref<IJsonAppUrlsTypeList> TJsonPredownloadUrlsType::Get_appUrls() { return AppUrlsList(); }

// Gives the concrete list type, which the searches below need for Entry.
sorrel::Ref<TJsonAppUrlsTypeList> TJsonPredownloadUrlsType::AppUrlsList() {
  return ListProperty("appUrls", appUrls_);
}

// Malformed text is caught here and answered with nullptr. Valid JSON with another root, such as
// "[]", is refused as well.
sorrel::Ref<TJsonPredownloadUrlsType> ParsePredownloadUrls(std::string_view text) {
  std::shared_ptr<brantle::TJsonDocument> doc;
  try {
    doc = brantle::ParseJsonDocument(text);
  } catch (const std::exception&) {
    return {};
  }
  if (!doc->root.is_object()) return {};
  return sorrel::Ref<TJsonPredownloadUrlsType>(
      new TJsonPredownloadUrlsType(brantle::TJsonObjectRef::Of(doc, doc->root)));
}

// ---- The loader ----

TAppUrlsHelper::TAppUrlsHelper() { Load(); }

// The existence test is part of the choice: a sub-application folder without the file falls
// through to the program folder.
std::string TAppUrlsHelper::ChooseFile() {
  if (brantle::TSubAppInfo* micro = brantle::GetMicroPortalInfo()) {
    const std::string folder = brantle::GetSubAppPath(micro->SubAppCode.str());
    if (!folder.empty()) {
      const std::string path = win::NativePath(kAppUrlsFile, folder);
      if (!path.empty() && win::FileExists(path)) return path;
    }
  }
  const std::string path = win::NativePath(kAppUrlsFile, brantle::GetAppPath());
  if (!path.empty() && win::FileExists(path)) return path;
  return {};
}

bool TAppUrlsHelper::Load() {
  // Dropped first, so a failed reload leaves no list rather than the old one.
  root_.Reset();
  try {
    const std::string file = ChooseFile();
    if (file.empty()) return false;
    std::string text;
    ReadWholeFile(file, text);
    // UTF-8 is tested first, and plain ASCII passes it. GBK text usually fails: "中" is D6 D0, and
    // D0 can't follow D6 in UTF-8. Bytes that fit neither encoding end the load.
    if (!win::IsValidUtf8(text)) {
      std::optional<std::string> utf8 = win::GbkToUtf8(text);
      if (!utf8) return false;
      text = std::move(*utf8);
    }
    root_ = ParsePredownloadUrls(text);
  } catch (const std::exception&) {
    root_.Reset();
  }
  return HasList();
}

sorrel::Ref<IJsonAppUrlsType> TAppUrlsHelper::FindById(std::string_view id) {
  if (!root_) return {};
  sorrel::Ref<TJsonAppUrlsTypeList> list = root_->AppUrlsList();
  const int count = list->Count();
  for (int i = 0; i < count; ++i) {
    // Elements that yield no entry binding are skipped, so one odd element doesn't stop the
    // search.
    sorrel::Ref<IJsonAppUrlsType> entry = list->Entry(i);
    if (entry && win::SameTextAscii(entry->Get_id(), id)) return entry;
  }
  return {};
}

sorrel::Ref<IJsonAppUrlsType> TAppUrlsHelper::FindByAppCode(std::string_view appCode, std::string& id) {
  // Cleared before any return, so a miss can't leave the caller an earlier id. Judge success by
  // the returned reference, since a found entry may have an empty id.
  id.clear();
  if (!root_) return {};
  sorrel::Ref<TJsonAppUrlsTypeList> list = root_->AppUrlsList();
  const int count = list->Count();
  for (int i = 0; i < count; ++i) {
    sorrel::Ref<IJsonAppUrlsType> entry = list->Entry(i);
    if (entry && win::SameTextAscii(entry->Get_appcode(), appCode)) {
      id = entry->Get_id();
      return entry;
    }
  }
  return {};
}

namespace {
std::unique_ptr<TAppUrlsHelper>& UrlsHelperSlot() {
  static std::unique_ptr<TAppUrlsHelper> helper;
  return helper;
}
}  // namespace

TAppUrlsHelper& GetAppUrlsHelper() {
  auto& slot = UrlsHelperSlot();
  // A loader whose file failed to load is kept as well, so later calls don't try the file again;
  // HasList tells the difference.
  if (!slot) slot = std::make_unique<TAppUrlsHelper>();
  return *slot;
}

// Destroys the loader, so references obtained from GetAppUrlsHelper before this call must no
// longer be used.
void FreeAppUrlsHelper() { UrlsHelperSlot().reset(); }

}  // namespace corvell
