/*
 * Keeps images by index and tells the registered links about a change once it has been made. The
 * mutators alter the list or size first and then run Change, so a link that asks for Count or
 * Image sees the new state. A bad index, an unchanged size or clearing an empty list returns
 * before that and calls no link.
 */
#include "listmenu/ImageList.h"

#include <QImage>

#include <algorithm>
#include <vector>

namespace corvell {

struct TImageList::Data {
  std::vector<QImage> images;
};

TImageList::TImageList(QObject* parent) : QObject(parent), data_(std::make_unique<Data>()) {}

TImageList::~TImageList() { links_.clear(); }

void TImageList::Change() {
  // Numbers, not iterators: a link may unregister itself or others while it runs.
  std::vector<int> numbers;
  numbers.reserve(links_.size());
  for (const auto& [number, link] : links_) numbers.push_back(number);
  for (int number : numbers) {
    // Looked up afresh, since an earlier link may have removed this one; links added during the
    // run wait for the next change.
    auto it = links_.find(number);
    if (it == links_.end() || !it->second) continue;
    // A copy is called, so a link that unregisters itself does not destroy the function it is
    // running in.
    TChangeLink link = it->second;
    link();
  }
}

void TImageList::SetWidth(int width) {
  width = std::max(width, 1);
  if (width == width_) return;
  width_ = width;
  Change();
}

void TImageList::SetHeight(int height) {
  height = std::max(height, 1);
  if (height == height_) return;
  height_ = height;
  Change();
}

int TImageList::Count() const { return static_cast<int>(data_->images.size()); }

int TImageList::Add(const QImage& image) {
  data_->images.push_back(image);
  const int index = Count() - 1;
  Change();
  return index;
}

void TImageList::Replace(int index, const QImage& image) {
  if (index < 0 || index >= Count()) return;
  data_->images[static_cast<size_t>(index)] = image;
  Change();
}

void TImageList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  data_->images.erase(data_->images.begin() + index);
  Change();
}

void TImageList::Clear() {
  if (data_->images.empty()) return;
  data_->images.clear();
  Change();
}

QImage TImageList::Image(int index) const {
  if (index < 0 || index >= Count()) return QImage();
  return data_->images[static_cast<size_t>(index)];
}

int TImageList::RegisterChanges(TChangeLink link) {
  const int number = nextLink_++;
  links_.emplace(number, std::move(link));
  return number;
}

void TImageList::UnRegisterChanges(int number) { links_.erase(number); }

}  // namespace corvell
