#include "gui/settings/OptionForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOption>
#include <QTabWidget>
#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

#include "core/modules/ModuleHost.h"
#include "core/settings/Options.h"
#include "gui/common/Dialogs.h"
#include "gui/common/SpinEdit.h"

namespace velkon {

namespace {

constexpr int kPriorityLevels = static_cast<int>(std::size(PriorityTexts));
constexpr int kFileNameRole = Qt::UserRole;

// The module list shows its marks as radio buttons: only one row can be chosen.
class TRadioMarkStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_IndicatorItemViewItemCheck) {
      QStyleOptionButton radio;
      radio.QStyleOption::operator=(*option);
      radio.state &= ~QStyle::State_NoChange;
      QProxyStyle::drawPrimitive(PE_IndicatorRadioButton, &radio, painter, widget);
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
};

QCheckBox* AddCheck(QWidget* parent, const char* name, const char* text, QRect place) {
  auto* box = new QCheckBox(QString::fromUtf8(text), parent);
  box->setObjectName(name);
  box->setGeometry(place);
  return box;
}

QGroupBox* AddFrame(QWidget* parent, const char* title, QRect place) {
  auto* frame = new QGroupBox(QString::fromUtf8(title), parent);
  frame->setGeometry(place);
  return frame;
}

QLabel* AddLabel(QWidget* parent, const char* name, const char* text, QPoint at) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(name);
  label->move(at);
  label->adjustSize();
  return label;
}

// A radio group whose items are numbered from 0 in the order given.
QButtonGroup* AddRadioGroup(QWidget* parent, const char* name, const char* title, QRect place,
                            std::initializer_list<const char*> items) {
  QGroupBox* box = AddFrame(parent, title, place);
  box->setObjectName(name);
  auto* group = new QButtonGroup(box);
  group->setObjectName(QString::fromUtf8(name) + "Buttons");
  std::vector<QRadioButton*> radios;
  int widest = 0;
  for (const char* item : items) {
    radios.push_back(new QRadioButton(QString::fromUtf8(item), box));
    widest = std::max(widest, radios.back()->sizeHint().width());
  }
  // Items whose texts would not fit start further left, as far as the frame allows, all at one
  // left edge.
  const QRect inside = box->contentsRect();
  const int left = std::clamp(inside.right() + 1 - widest, inside.left(), 8);
  int id = 0;
  for (QRadioButton* radio : radios) {
    radio->setGeometry(left, 18 + id * 20, inside.right() + 1 - left, 17);
    group->addButton(radio, id++);
  }
  return group;
}

// The design puts a frame's first row about 16 pixels down, under a title drawn across the
// frame line; a style that draws the title above the line needs more room. The rows move down
// together by what is missing (never up), and a row that would then leave the frame is
// shortened to its inside.
void FitUnderTitle(QGroupBox* box) {
  const QList<QWidget*> rows = box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  if (rows.isEmpty()) return;
  int top = INT_MAX;
  for (const QWidget* row : rows) top = std::min(top, row->y());
  const QRect inside = box->contentsRect();
  const int shift = std::max(0, inside.top() - top);
  for (QWidget* row : rows) {
    row->move(row->x(), row->y() + shift);
    if (row->geometry().bottom() > inside.bottom())
      row->resize(row->width(), std::max(0, inside.bottom() + 1 - row->y()));
  }
}

// Shows the value as the group's choice: above the last item shows the last, below 0 none.
void SetRadioIndex(QButtonGroup* group, int value) {
  const int count = static_cast<int>(group->buttons().size());
  if (value < 0) {
    // An exclusive group refuses to uncheck its last checked button.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons()) b->setChecked(false);
    group->setExclusive(true);
    return;
  }
  group->button(std::min(value, count - 1))->setChecked(true);
}

QString DisplayText(const std::string& utf8) {
  QString text = QString::fromStdString(utf8);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace

TOptionForm::TOptionForm(TMyOption& options, ModuleHost& host, QWidget* parent)
    : QDialog(parent, DialogWindowFlags()), options_(options), host_(host) {
  setObjectName("OptionForm");
  setWindowTitle(QStringLiteral("Параметры"));
  setFixedSize(kClientWidth, kClientHeight);
  KeepDialogPlace(this);

  pc_ = new QTabWidget(this);
  pc_->setObjectName("PC");
  pc_->setGeometry(0, 0, kClientWidth, kClientHeight);
  const struct {
    const char* name;
    const char* caption;
    void (TOptionForm::*build)(QWidget*);
  } pages[] = {{"TabView", "Вид", &TOptionForm::BuildViewPage},
               {"TabPrg", "Программа", &TOptionForm::BuildProgramPage},
               {"TabHard", "Аппаратура", &TOptionForm::BuildHardwarePage},
               {"TabOther", "Дополнительно", &TOptionForm::BuildOtherPage}};
  for (const auto& p : pages) {
    auto* page = new QWidget;
    page->setObjectName(p.name);
    (this->*p.build)(page);
    pc_->addTab(page, QString::fromUtf8(p.caption));
  }
  pc_->setCurrentIndex(0);

  // The two buttons lie over the pages' right edge, reachable from every page.
  btnOk_ = new QPushButton(QStringLiteral("Ok"), this);
  btnOk_->setObjectName("BtnOk");
  btnOk_->setGeometry(328, 32, 75, 25);
  btnOk_->setDefault(true);
  btnCancel_ = new QPushButton(QStringLiteral("Отмена"), this);
  btnCancel_->setObjectName("BtnCancel");
  btnCancel_->setGeometry(328, 64, 75, 25);
  connect(btnOk_, &QPushButton::clicked, this, &TOptionForm::BtnOkClick);
  // Cancel (and Esc, QDialog's own key) runs none of the dialog's code.
  connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TOptionForm::BuildViewPage(QWidget* page) {
  QGroupBox* frame = AddFrame(page, "", {8, 8, 305, 217});
  chViewBtn_ = AddCheck(frame, "ChViewBtn", "Отображать панель кнопок", {16, 16, 161, 17});
  chViewStatusbar_ =
      AddCheck(frame, "ChViewStatusbar", "Отображать панель состояния", {16, 40, 178, 17});
  chTrMinimize_ = AddCheck(frame, "ChTrMinimize", "Сворачивать в трей", {16, 64, 121, 17});
  shHintNames_ =
      AddCheck(frame, "ShHintNames", "Всплывающее имя канала над кнопками", {16, 88, 231, 17});
  // Qt sizes check boxes to their text; the design widths clip longer captions on some
  // styles, so let them take what the text needs.
  for (QCheckBox* c : {chViewBtn_, chViewStatusbar_, chTrMinimize_, shHintNames_}) {
    c->resize(std::max(c->width(), c->sizeHint().width()), c->height());
  }
}

void TOptionForm::BuildProgramPage(QWidget* page) {
  QGroupBox* off = AddFrame(page, " Автоматически выключить каналы ", {8, 8, 305, 57});
  chOffBefore_ = AddCheck(off, "ChOffBefore", "Перед началом программы", {8, 16, 161, 17});
  chOffAfter_ = AddCheck(off, "ChOffAfter", "После завершения программы", {8, 32, 180, 17});
  for (QCheckBox* c : {chOffBefore_, chOffAfter_}) {
    c->resize(std::max(c->width(), c->sizeHint().width()), c->height());
  }

  QGroupBox* edit = AddFrame(page, " Правка ", {8, 68, 305, 37});
  chTargetsFollow_ = AddCheck(edit, "ChTargetsFollow", "Переходы следуют за перемещением шагов",
                              {8, 16, 240, 17});
  chTargetsFollow_->resize(std::max(chTargetsFollow_->width(), chTargetsFollow_->sizeHint().width()),
                           chTargetsFollow_->height());

  // The duration's label and field share a row, so that the page holds the editing frame too.
  QGroupBox* def = AddFrame(page, " Параметры шага по умолчанию ", {8, 108, 305, 123});
  QLabel* durationLabel = AddLabel(def, "Label2", "Длительность", {8, 19});
  defDur_ = new TSpinEdit(def);
  defDur_->setObjectName("DefDur");
  defDur_->setGeometry(std::max(96, durationLabel->x() + durationLabel->width() + 8), 15, 81, 21);
  // No bounds: whatever integer the user enters is stored.
  defDur_->setRange(INT_MIN, INT_MAX);
  defN_ = AddRadioGroup(def, "DefN", " Тип ", {8, 40, 137, 79},
                        {kDefNextTexts[0], kDefNextTexts[1], kDefNextTexts[2]});
  defCh_ =
      AddRadioGroup(def, "DefCh", " Каналы ", {152, 40, 145, 79},
                    {kDefChanelStateTexts[0], kDefChanelStateTexts[1], kDefChanelStateTexts[2]});
  for (QGroupBox* box : page->findChildren<QGroupBox*>()) FitUnderTitle(box);
}

void TOptionForm::BuildHardwarePage(QWidget* page) {
  AddLabel(page, "Label1", "Модули поддержки аппаратуры", {8, 8});
  listDll_ = new QListWidget(page);
  listDll_->setObjectName("ListDLL");
  listDll_->setGeometry(8, 24, 305, 121);
  listDll_->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* style = new TRadioMarkStyle;
  style->setParent(listDll_);
  listDll_->setStyle(style);
  connect(listDll_, &QListWidget::itemSelectionChanged, this, &TOptionForm::ListDLLClick);
  connect(listDll_, &QListWidget::itemChanged, this, &TOptionForm::OnItemChanged);

  QGroupBox* about = AddFrame(page, " Сведения о выбранном модуле ", {8, 152, 305, 73});
  // Plain text that wraps at words, and inside a word (a settings file's path) where a word is
  // wider than the box; what does not fit scrolls, and it can be selected and copied.
  info_ = new QPlainTextEdit(about);
  info_->setObjectName("Info");
  info_->setGeometry(8, 15, 289, 50);
  info_->setReadOnly(true);
  info_->setFocusPolicy(Qt::ClickFocus);
  info_->setFrameShape(QFrame::NoFrame);
  info_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  info_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  info_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  info_->document()->setDocumentMargin(0);
  // It reads as the text of the frame, as a label would.
  QPalette plain = info_->palette();
  plain.setColor(QPalette::Base, plain.color(QPalette::Window));
  info_->setPalette(plain);

  FitUnderTitle(about);

  btnCfg_ = new QPushButton(QStringLiteral("Настройка"), page);
  btnCfg_->setObjectName("BtnCfg");
  btnCfg_->setGeometry(324, 177, 75, 25);
  btnCfg_->hide();
  connect(btnCfg_, &QPushButton::clicked, this, &TOptionForm::BtnCfgClick);
}

void TOptionForm::BuildOtherPage(QWidget* page) {
  QGroupBox* frame = AddFrame(page, "", {16, 8, 305, 217});
  AddLabel(frame, "Label3", "Приоритет исполнения программы", {16, 16});
  prioritet_ = new QSlider(Qt::Horizontal, frame);
  prioritet_->setObjectName("Prioritet");
  prioritet_->setGeometry(8, 32, 289, 40);
  prioritet_->setRange(0, kPriorityLevels - 1);
  prioritet_->setSingleStep(1);
  prioritet_->setPageStep(1);
  prioritet_->setTickInterval(1);
  prioritet_->setTickPosition(QSlider::TicksBelow);
  lPrioritet_ = new QLabel(frame);
  lPrioritet_->setObjectName("LPrioritet");
  lPrioritet_->setGeometry(16, 88, 273, 113);
  lPrioritet_->setWordWrap(true);
  lPrioritet_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // valueChanged fires only when the value really changes, as the design expects: a stored
  // level equal to the slider's position leaves the description as it was.
  connect(prioritet_, &QSlider::valueChanged, this, &TOptionForm::PrioritetChange);
}

void TOptionForm::showEvent(QShowEvent* event) {
  // The window system's own re-shows (un-minimising) are not new showings of the dialog.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TOptionForm::FormShow() {
  chViewBtn_->setChecked(options_.ViewBtnBar);
  chViewStatusbar_->setChecked(options_.ViewStatusBar);
  chTrMinimize_->setChecked(options_.MinimizeToTray);
  shHintNames_->setChecked(options_.ShowNamesHint);
  chOffBefore_->setChecked(options_.AutoOffBefore);
  chOffAfter_->setChecked(options_.AutoOffAfter);
  chTargetsFollow_->setChecked(options_.TargetsFollowSteps);
  defDur_->setValue(options_.DefDuration);
  SetRadioIndex(defN_, options_.DefNext);
  SetRadioIndex(defCh_, options_.DefChanelState);
  prioritet_->setValue(options_.Prioritet);

  {
    const QSignalBlocker blocker(listDll_);
    listDll_->clear();
    for (const std::string& name : host_.ListModules()) {
      auto* item = new QListWidgetItem(QString::fromStdString(name), listDll_);
      // The shown text may have lost bytes that are not UTF-8; the name itself is kept as the
      // folder gave it, for inspecting, comparing with DLL and storing.
      item->setData(kFileNameRole, QByteArray::fromStdString(name));
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
    listDll_->setCurrentRow(-1);
    listDll_->clearSelection();
  }
  if (listDll_->count() == 0) return;
  // These marks are the dialog's own: they move no highlight, and each one's selection run
  // finds nothing highlighted and only releases the previous inspection.
  filling_ = true;
  // The first row stands in for a bound module that is no longer listed. With no module bound
  // it is not marked: a marked row would look like the module in use although none is, and
  // "Ok" then binds only a module the user chose.
  if (host_.IsBound()) MarkRow(0);
  for (int row = 0; row < listDll_->count(); ++row) {
    if (FileNameOf(row) == options_.DLL) {
      MarkRow(row);
      break;
    }
  }
  filling_ = false;
}

int TOptionForm::HighlightedRow() const {
  const QList<QListWidgetItem*> selected = listDll_->selectedItems();
  return selected.isEmpty() ? -1 : listDll_->row(selected.first());
}

std::string TOptionForm::FileNameOf(int row) const {
  return listDll_->item(row)->data(kFileNameRole).toByteArray().toStdString();
}

int TOptionForm::MarkedRow() const {
  for (int row = 0; row < listDll_->count(); ++row) {
    if (listDll_->item(row)->checkState() == Qt::Checked) return row;
  }
  return -1;
}

void TOptionForm::MarkRow(int row) {
  if (QListWidgetItem* item = listDll_->item(row)) item->setCheckState(Qt::Checked);
}

void TOptionForm::OnItemChanged(QListWidgetItem* item) {
  if (settingMarks_) return;
  settingMarks_ = true;
  const bool marked = item->checkState() == Qt::Checked;
  if (marked) {
    for (int row = 0; row < listDll_->count(); ++row) {
      QListWidgetItem* other = listDll_->item(row);
      if (other != item) other->setCheckState(Qt::Unchecked);
    }
  } else {
    // Clicking the marked row's mark again does not take the mark away.
    item->setCheckState(Qt::Checked);
  }
  settingMarks_ = false;
  if (!marked) return;
  // The user's mark on a row that is not highlighted highlights it too (Qt leaves the
  // selection alone when the press lands on the check indicator); each change runs the
  // selection.
  if (!filling_ && HighlightedRow() != listDll_->row(item)) listDll_->setCurrentItem(item);
  ListDLLStateChange();
}

void TOptionForm::ListDLLStateChange() { ListDLLClick(); }

void TOptionForm::ListDLLClick() {
  const int row = HighlightedRow();
  const std::string name = row < 0 ? std::string() : FileNameOf(row);
  const TModuleInspection inspection = host_.InspectModule(name);
  if (row < 0) return;
  btnCfg_->setVisible(inspection.HasConfig);
  if (inspection.UnknownApi) {
    info_->setPlainText(
        QString::fromUtf8(kUnknownApiNote).arg(inspection.ApiVersion).arg(VelkonModuleApiVersion));
    return;
  }
  if (inspection.TooManyChannels) {
    // The user must see why choosing this module leaves the program without channels, whatever
    // was described before.
    QString text = DisplayText(inspection.Description);  // empty without GetInfo
    if (!text.isEmpty()) text += '\n';
    text += QString::fromUtf8(kTooManyChannelsNote)
                .arg(inspection.ReportedChannels)
                .arg(kMaxChannelCount);
    info_->setPlainText(text);
    return;
  }
  // A module without GetInfo leaves the previous description standing; one whose GetInfo gives
  // nothing shows that nothing.
  if (inspection.HasInfo) info_->setPlainText(DisplayText(inspection.Description));
}

intptr_t TOptionForm::OwnerWindowHandle() {
  QWidget* owner = parentWidget() ? parentWidget()->window() : this;
  return static_cast<intptr_t>(owner->winId());
}

void TOptionForm::BtnCfgClick() {
  host_.ConfigureModule(OwnerWindowHandle());
  // The module's dialog may have changed its settings: the description says what they are now.
  ListDLLClick();
}

void TOptionForm::PrioritetChange() {
  const int level = std::clamp(prioritet_->value(), 0, kPriorityLevels - 1);
  lPrioritet_->setText(QString::fromUtf8(PriorityTexts[level]));
}

int32_t TOptionForm::ChannelCountOf(const std::string& fileName) {
  if (fileName == options_.DLL && host_.IsBound()) return options_.ChanelsCount;
  if (fileName.empty()) return 0;
  const TModuleInspection inspection = host_.InspectModule(fileName);
  return inspection.TooManyChannels ? 0 : inspection.ReportedChannels;
}

void TOptionForm::BtnOkClick() {
  const int marked = MarkedRow();
  const std::string dll = marked < 0 ? std::string() : FileNameOf(marked);
  if (moduleChangeGuard_) {
    const int32_t count = ChannelCountOf(dll);
    if (count != options_.ChanelsCount && !moduleChangeGuard_(count)) {
      // Nothing is taken over; the highlighted module is the inspected one again.
      ListDLLClick();
      return;
    }
  }
  options_.MinimizeToTray = chTrMinimize_->isChecked();
  options_.ViewBtnBar = chViewBtn_->isChecked();
  options_.ViewStatusBar = chViewStatusbar_->isChecked();
  options_.AutoOffBefore = chOffBefore_->isChecked();
  options_.AutoOffAfter = chOffAfter_->isChecked();
  options_.TargetsFollowSteps = chTargetsFollow_->isChecked();
  options_.DefDuration = defDur_->value();
  options_.DefNext = defN_->checkedId();
  options_.DefChanelState = defCh_->checkedId();
  options_.Prioritet = prioritet_->value();
  options_.ShowNamesHint = shHintNames_->isChecked();
  options_.DLL = dll;
  options_.ChanelsCount = host_.BindModule(options_.DLL);
  accept();
}

}  // namespace velkon
