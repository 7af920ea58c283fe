#pragma once
// A small list of images of one size (16 x 16 when created), for the menu options' Images.
// Whoever uses the list registers a change link: every change of the list (an image added,
// replaced or deleted, the list cleared, the size changed) calls each link once. The list
// is a QObject, so its users learn when it is destroyed (see TNotificationComponent); links
// are not called while it is destroyed.
#include <functional>
#include <map>
#include <memory>

#include <QObject>

class QImage;

namespace corvell {

class TImageList : public QObject {
 public:
  using TChangeLink = std::function<void()>;

  explicit TImageList(QObject* parent = nullptr);
  ~TImageList() override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The size the list's users draw its images at (at least 1); the images are kept.
  void SetWidth(int width);
  void SetHeight(int height);

  int Count() const;
  // Appends a copy of the image and returns its index.
  int Add(const QImage& image);
  // Replaces the image at an index; an index out of range changes nothing.
  void Replace(int index, const QImage& image);
  // Removes the image at an index; an index out of range changes nothing.
  void Delete(int index);
  void Clear();
  // The image at an index; a null image out of range.
  QImage Image(int index) const;

  // Adds a change link and returns its number; UnRegisterChanges removes it (an unknown
  // number is ignored). A link may unregister itself while it is called.
  int RegisterChanges(TChangeLink link);
  void UnRegisterChanges(int number);

 private:
  void Change();
  struct Data;
  std::unique_ptr<Data> data_;
  int width_ = 16;
  int height_ = 16;
  std::map<int, TChangeLink> links_;
  int nextLink_ = 1;
};

}  // namespace corvell
