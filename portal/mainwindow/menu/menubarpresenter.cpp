// The menu-bar presenter over the main window's left-area controls.
#include "menu/menubarpresenter.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>

#include <exception>

#include "brantle/skin.h"
#include "common/Graphics.h"
#include "imagebutton/PngImageButton.h"

namespace corvell {

namespace {

// Accepts null so that callers can pass optional controls unchecked.
void Paint(QWidget* w, std::uint32_t color) {
  if (!w) return;
  QPalette p = w->palette();
  p.setColor(QPalette::Window, ColorToQColor(static_cast<TColor>(color)));
  w->setPalette(p);
  // Without this a plain child widget would not fill itself with the palette's Window colour.
  w->setAutoFillBackground(true);
}

}  // namespace

QWidget* CreateImageButton(QWidget* parent, const char* name) {
  auto* button = new TPNGImageButtonEx(parent);
  button->setObjectName(name);
  return button;
}

// ---- TMenuBottomPanel ----

void TMenuBottomPanel::SetCollapsed(bool collapsed) {
  collapsed_ = collapsed;
  update();
}

TSeparatorLine TMenuBottomPanel::Separator() const {
  // Computed from the current width on each call, so the line follows a resize; without a button
  // its height counts as 0.
  return BottomSeparator(width(), resizeButton_ ? resizeButton_->height() : 0, collapsed_);
}

void TMenuBottomPanel::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  const TSeparatorLine line = Separator();
  QPainter p(this);
  p.setPen(QPen(ColorToQColor(static_cast<TColor>(line.Color)), 1));
  p.drawLine(line.X1, line.Y, line.X2, line.Y);
}

// ---- TAppMenuBarPresenter ----

TAppMenuBarPresenter::TAppMenuBarPresenter(TMenuBarControls controls) : c_(controls), exists_(RegularFileExists) {
  // Width and button position are taken as they stand now, so the controls must already be laid
  // out expanded; ToggleCollapse hands both values to PlanCollapse.
  expandedWidth_ = c_.listPanel ? c_.listPanel->width() : 0;
  resizeLeft_ = c_.resizeButton ? c_.resizeButton->x() : 0;
  if (c_.bottomPanel) c_.bottomPanel->SetResizeButton(c_.resizeButton);
  // The handler captures this presenter, which must therefore outlive any click on the button.
  if (auto* resize = dynamic_cast<TPNGImageButtonEx*>(c_.resizeButton))
    resize->OnClick = [this](TObject*) { ToggleCollapse(); };
}

// The model check here covers the helpers that use model_ unchecked. ApplyCodeImage has to follow
// ApplyBottom, which may show the code image that ApplyCodeImage then hides when there is no
// picture file.
void TAppMenuBarPresenter::Refresh() {
  if (!model_) return;
  ApplySize();
  ApplyHeader();
  ApplyLeftBarBack();
  ApplyBottom(false);
  ApplyCodeImage();
  ApplyLeftMenuBgColor();
}

void TAppMenuBarPresenter::SetListWidth(int width) {
  QWidget* list = c_.listPanel;
  if (!list) return;
  if (auto* splitter = qobject_cast<QSplitter*>(list->parentWidget())) {
    QList<int> sizes = splitter->sizes();
    const int i = splitter->indexOf(list);
    if (i >= 0 && i < sizes.size()) {
      const int total = [&] {
        int t = 0;
        for (int s : sizes) t += s;
        return t;
      }();
      sizes[i] = width;
      // The neighbouring pane absorbs the change: sizes 200 and 800 with a new width of 250 become
      // 250 and 750. A width above the total leaves the neighbour 0, not a negative size.
      if (sizes.size() > 1) sizes[i == 0 ? 1 : 0] = std::max(0, total - width);
      splitter->setSizes(sizes);
    }
  }
  // Also serves a list whose parent is not a splitter.
  list->resize(width, list->height());
}

void TAppMenuBarPresenter::ApplySize() {
  SetListWidth(model_->GetWidth());
  if (IColorModel* back = model_->GetBackColor()) Paint(c_.listPanel, back->GetColor());
}

// An empty path or a failed load leaves the label's present picture in place.
void TAppMenuBarPresenter::LoadLabel(QLabel* label, const std::string& file) {
  if (!label || file.empty()) return;
  QPixmap pixmap;
  if (pixmap.load(QString::fromStdString(file))) label->setPixmap(pixmap);
}

void TAppMenuBarPresenter::ApplyHeader() {
  if (IImageProperty* logo = model_->GetLogo())
    LoadLabel(c_.logoImage, ResolveSkinPicture(logo->GetFileName(), skinPath_, exists_));
  IAction* title = model_->GetTitle();
  // Without a title only the logo has been applied; caption, header colour and tipShown_ keep
  // their earlier state.
  if (!title) return;
  if (QLabel* label = c_.captionLabel) {
    label->setText(QString::fromStdString(title->GetCaption()));
    if (IFont* f = title->GetFont()) {
      TFont font;
      font.SetName(f->GetName());
      // A size of 0 or less keeps the default size of a new TFont.
      if (f->GetSize() > 0) font.SetSize(f->GetSize());
      TFontStyles styles;
      if (f->GetBold()) styles.Include(fsBold);
      if (f->GetItalic()) styles.Include(fsItalic);
      if (f->GetUnderline()) styles.Include(fsUnderline);
      font.SetStyle(styles);
      label->setFont(font.ToQFont());
      QPalette p = label->palette();
      p.setColor(QPalette::WindowText, ColorToQColor(static_cast<TColor>(f->GetColor())));
      label->setPalette(p);
    }
    label->setAutoFillBackground(false);
    label->setAttribute(Qt::WA_TranslucentBackground, true);
  }
  if (IColorModel* back = title->GetBackColor()) Paint(c_.headerPanel, back->GetColor());
  if (IImageModel* backImage = title->GetBackImage())
    if (IImageProperty* normal = backImage->GetNormal())
      LoadLabel(c_.captionBottomImage, ResolveSkinPicture(normal->GetFileName(), skinPath_, exists_));
  IImageModel* icon = title->GetIcon();
  // Records whether the skin gives the tip button a visible normal picture; the button is styled
  // only then, and its own visibility is not changed here.
  tipShown_ = icon && icon->GetNormal() && icon->GetNormal()->GetVisible();
  if (tipShown_) StyleButton(c_.tipButton, icon);
}

void TAppMenuBarPresenter::StyleButton(QWidget* widget, IImageModel* model) {
  auto* button = dynamic_cast<TPNGImageButtonEx*>(widget);
  if (!button || !model) return;
  button->SetStretch(true);
  // The normal picture alone sets the button's size, whichever state is drawn later.
  if (IImageProperty* normal = model->GetNormal()) button->resize(normal->GetWidth(), normal->GetHeight());
  const auto load = [&](TPNGObject& to, IImageProperty* from) {
    if (!from) return;
    const std::string file = ResolveSkinPicture(from->GetFileName(), skinPath_, exists_);
    if (file.empty()) return;
    // A picture that cannot be read is passed over, so the remaining states and the rest of the
    // refresh still go ahead.
    try {
      to.LoadFromFile(file);
    } catch (const std::exception&) {
    }
  };
  // The skin's focused picture serves as the hover state and its selected picture as the pressed
  // state.
  load(button->PngImg(), model->GetNormal());
  load(button->PngOver(), model->GetFocused());
  load(button->PngDown(), model->GetSelected());
  button->update();
}

void TAppMenuBarPresenter::ApplyLeftBarBack() {
  if (IImageModel* back = model_->GetLeftBarBack())
    if (IImageProperty* normal = back->GetNormal())
      LoadLabel(c_.leftBarBackImage, ResolveSkinPicture(normal->GetFileName(), skinPath_, exists_));
}

void TAppMenuBarPresenter::ApplyBottom(bool collapsed) {
  // Checks the model itself because ToggleCollapse also calls this, without Refresh's guard.
  IMenuBottomViewModel* bottom = model_ ? model_->GetBottom() : nullptr;
  if (!c_.bottomPanel) return;
  if (!bottom) {
    c_.bottomPanel->hide();
    return;
  }
  c_.bottomPanel->show();
  c_.bottomPanel->SetCollapsed(collapsed);
  IAction* action = collapsed ? bottom->GetCollapsed() : bottom->GetExpanded();
  if (action && action->GetIcon()) {
    StyleButton(c_.resizeButton, action->GetIcon());
    // The code image is shown only while expanded, and is left alone when the state has no icon.
    if (c_.codeImage) c_.codeImage->setVisible(!collapsed);
  }
}

void TAppMenuBarPresenter::ApplyCodeImage() {
  IMenuBottomViewModel* bottom = model_->GetBottom();
  IImageModel* code = bottom ? bottom->GetCodeImage() : nullptr;
  IImageProperty* picture = code ? code->GetNormal() : nullptr;
  const std::string file = picture ? ResolveCodePicture(picture->GetFileName(), skinPath_, exists_) : std::string();
  // One exit for every missing link: no bottom, no code image, no normal picture or no resolved
  // file. Past this point picture cannot be null.
  if (file.empty()) {
    if (c_.codeImage) c_.codeImage->hide();
    if (c_.codePanel) c_.codePanel->hide();
    return;
  }
  if (c_.codePanel) {
    c_.codePanel->show();
    c_.codePanel->resize(picture->GetWidth(), picture->GetHeight());
    // Fixes minimum and maximum as well, so a layout cannot stretch or shrink the panel.
    c_.codePanel->setFixedSize(picture->GetWidth(), picture->GetHeight());
  }
  if (c_.codeImage) {
    c_.codeImage->show();
    c_.codeImage->setScaledContents(picture->GetStretch());
    LoadLabel(c_.codeImage, file);
  }
}

void TAppMenuBarPresenter::ApplyLeftMenuBgColor() {
  const std::string scheme = brantle::SysSkinValues().gsSysSkinScheme;
  const auto color = LeftMenuBgColor(brantle::GetSysSkinConfigParam(scheme, "LeftMenuBgColor", ""));
  // Tests whether a colour is present, not its value, so colour 0 is still painted.
  if (!color) return;
  for (QWidget* w : {c_.tempLeftPanel, c_.menuBody, c_.captionPanel, c_.bottomClientPanel,
                     static_cast<QWidget*>(c_.bottomPanel), c_.codePanel})
    Paint(w, *color);
}

void TAppMenuBarPresenter::SetTitle(const std::string& title) {
  title_ = title;
  // An empty title is stored, but the label keeps the caption it has.
  if (!title.empty() && c_.captionLabel) c_.captionLabel->setText(QString::fromStdString(title));
}

void TAppMenuBarPresenter::SetLeftMargin(int pixels) {
  titleLeft_ = pixels;
  // A negative margin is stored without moving the label.
  if (pixels >= 0 && c_.captionLabel) c_.captionLabel->move(pixels, c_.captionLabel->y());
}

void TAppMenuBarPresenter::SetImage(const TPicture* picture) {
  if (!c_.logoImage) return;
  // Null or empty clears the logo, whereas LoadLabel would keep the old one.
  if (!picture || picture->Empty()) {
    c_.logoImage->clear();
    return;
  }
  c_.logoImage->setPixmap(QPixmap::fromImage(picture->Image()));
}

void TAppMenuBarPresenter::LoadImageFile(const std::string& file) {
  if (!c_.logoImage) return;
  const std::string path = file.empty() ? std::string() : ResolveSkinPicture(file, skinPath_, exists_);
  // A name that resolves to no file clears the logo; a file that resolves but fails to load leaves
  // the old picture, through LoadLabel.
  if (path.empty()) {
    c_.logoImage->clear();
    return;
  }
  LoadLabel(c_.logoImage, path);
}

// Hides the temporary panel while width, menu, button and bottom change one after another, then
// shows it once they agree.
void TAppMenuBarPresenter::ToggleCollapse() {
  if (c_.tempLeftPanel) c_.tempLeftPanel->hide();
  const bool collapse = expanded_;
  // Asks relative to the parent, because isVisible would answer false whenever an ancestor is
  // hidden, such as by the hide above.
  const bool marginShown = c_.rightMarginPanel && c_.rightMarginPanel->isVisibleTo(c_.rightMarginPanel->parentWidget());
  const TCollapsePlan plan = PlanCollapse(collapse, expandedWidth_, collapsedWidth_, resizeLeft_, marginShown,
                                          c_.rightMarginPanel ? c_.rightMarginPanel->width() : 0, skinPath_);
  SetListWidth(plan.ListWidth);
  ApplyCollapseToMenu(c_.leftMenu, plan, collapse, exists_);
  if (c_.resizeButton) c_.resizeButton->move(plan.ResizeLeft, c_.resizeButton->y());
  // Flipped only after the plan has used the old state: from expanded, collapse is true, expanded_
  // becomes false and the bottom is drawn collapsed.
  expanded_ = !collapse;
  ApplyBottom(collapse);
  if (c_.tempLeftPanel) c_.tempLeftPanel->show();
}

}  // namespace corvell
