#pragma once
// The last two pages of the registration and company-login wizard: the change of an
// initial declaration password (`TfrmModifyPwd`) and the confirmation of the unit's
// registration relations (`TfrmGlgxqr`, one `TFmeCompayInfo` frame per relation).
#include <QWidget>

#include <string>
#include <vector>

#include "framework/PageForms.h"

class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace dunmere {
class TQMXEdit;
class TQMXSpeedButton;
}  // namespace dunmere

namespace ashlow {

inline constexpr const char* kModifyPwdPage = "ashlow_modify_pwd";
inline constexpr const char* kGlqrPage = "ashlow_glqr";

void RegisterPwdPages(IFlowContainerView* container);

class TfrmModifyPwd : public TFlowPageForm {
 public:
  TfrmModifyPwd();
  dunmere::TQMXEdit* edtNewPassword = nullptr;      // "请输入新申报密码"
  dunmere::TQMXEdit* edtConfirmPassword = nullptr;  // "请重复输入新申报密码", guarded against pasting
  QLabel* lblHint = nullptr;

 protected:
  void ContainerSet() override;
  void NextStep() override;
};

// One relation: agency, unit number and tax office over a white panel with a shadow.
class TFmeCompayInfo : public QWidget {
 public:
  explicit TFmeCompayInfo(QWidget* parent = nullptr);
  // The three values (already wrapped); the frame's height follows the tallest.
  void SetValues(const std::string& sbjbjg, const std::string& dwbh, const std::string& zgswjg);
  QWidget* pnlBase = nullptr;
  QLabel* lblSbjbjg = nullptr;
  QLabel* lblDwbh = nullptr;
  QLabel* lblZgswjg = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class TfrmGlgxqr : public TFlowPageForm {
 public:
  TfrmGlgxqr();
  QLabel* lblNsrsbh = nullptr;
  QLabel* lblNsrmc = nullptr;
  QCheckBox* chkConfirm = nullptr;
  QLabel* lblConfirm = nullptr;  // "我已确认无误"
  QLabel* lblNote = nullptr;
  QWidget* pnlRetry = nullptr;
  dunmere::TQMXSpeedButton* btnRefresh = nullptr;  // "刷新"
  QLabel* lblError = nullptr;
  QScrollArea* scrlbxQyxx = nullptr;

  bool Loaded() const { return loaded_; }
  const std::vector<TFmeCompayInfo*>& Frames() const { return frames_; }
  void LoadData();
  void UpdateState();

 protected:
  void ContainerSet() override;
  void NextStep() override;
  void showEvent(QShowEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void BuildFrames(const std::string& json);

  std::string djxh_, nsrsbh_;
  bool loaded_ = false;
  bool loading_ = false;
  bool loadPosted_ = false;
  std::vector<TFmeCompayInfo*> frames_;
  QWidget* frameHolder_ = nullptr;
  QVBoxLayout* frameLayout_ = nullptr;
};

}  // namespace ashlow
