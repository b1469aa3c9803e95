#include "gui/window/Commands.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "gui/window/WindowLayout.h"

namespace velkon {

TEnabling ComputeEnabling(const TCommandState& s) {
  TEnabling e;
  e.Start = s.Count >= 1 && (!s.Running || s.Paused);
  e.Pause = s.Running && !s.Paused;
  e.Stop = s.Running || s.Paused;
  e.Step = e.Start && s.HasCurrentStep;
  e.SaveAs = s.Count >= 1 && !s.Running;
  // Without a name Save asks for one, as Save As does.
  e.Save = s.Modified && !s.Running && (!s.FileName.empty() || s.Count >= 1);
  e.Open = e.New = !s.Running;
  e.List = !s.Running || s.Paused;
  e.Editor = e.List && s.Selected;
  e.Channels = e.Editor;
  e.Add = !s.Running;
  e.Remove = e.Editor && s.Selected;
  e.Insert = e.Editor;
  e.OnOffInv = e.Editor;
  e.Options = !s.Running;
  e.Append = e.Open;
  e.RunTo = e.Start;
  // The sequence is edited while stopped or paused, as the list is.
  e.Undo = e.List && s.CanUndo;
  e.Redo = e.List && s.CanRedo;
  e.Copy = e.Editor;
  e.Cut = e.Remove;
  e.Paste = s.ClipboardHasSteps && (e.Add || e.Insert);
  e.Duplicate = e.Insert;
  e.MoveUp = e.Editor && s.SelectionFirst > 0;
  e.MoveDown = e.Editor && s.SelectionLast >= 0 && s.SelectionLast < s.Count - 1;
  return e;
}

namespace {

QPixmap Canvas(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// Small pictures for the commands the theme and the style have nothing for.
QIcon Drawn(int imageIndex) {
  QPixmap pixmap = Canvas(24);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QPen outline(QColor(60, 60, 60), 1.5);
  switch (imageIndex) {
    case 16:  // add a step: a plus
    case 19:  // remove a step: a minus
      p.setPen(Qt::NoPen);
      p.setBrush(imageIndex == 16 ? QColor(40, 140, 40) : QColor(190, 40, 40));
      p.drawRect(4, 10, 16, 4);
      if (imageIndex == 16) p.drawRect(10, 4, 4, 16);
      break;
    case 22:  // all on
    case 23:  // all off
      p.setPen(outline);
      for (int i = 0; i < 3; ++i) {
        p.setBrush(imageIndex == 22 ? QColor(220, 30, 30) : QColor(160, 160, 160));
        p.drawEllipse(QRectF(2 + i * 7, 8, 6, 6));
      }
      break;
    case 25:  // append a file: a page with a plus
      p.setPen(outline);
      p.setBrush(QColor(245, 245, 245));
      p.drawRect(QRectF(4, 2, 12, 16));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(40, 140, 40));
      p.drawRect(QRectF(12, 16, 10, 3));
      p.drawRect(QRectF(15.5, 12.5, 3, 10));
      break;
    case 26:  // undo: an arrow bending back to the left
    case 27: {  // redo: the same to the right
      p.setPen(QPen(QColor(40, 90, 170), 2.2, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      if (imageIndex == 27) {
        p.translate(24, 0);
        p.scale(-1, 1);
      }
      QPainterPath path;
      path.moveTo(19, 18);
      path.cubicTo(19, 8, 12, 7, 6, 10);
      p.drawPath(path);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(40, 90, 170));
      p.drawPolygon(QPolygonF({QPointF(3, 11), QPointF(10, 5), QPointF(10.5, 14)}));
      break;
    }
    case 28:  // cut: a page crossed out
    case 29:  // copy: two pages
    case 30:  // paste: a page on a board
    case 31:  // duplicate: two pages and a plus
      p.setPen(outline);
      if (imageIndex == 30) {
        p.setBrush(QColor(200, 160, 100));
        p.drawRoundedRect(QRectF(3, 3, 14, 18), 2, 2);
      }
      p.setBrush(QColor(245, 245, 245));
      if (imageIndex == 29 || imageIndex == 31) p.drawRect(QRectF(3, 2, 11, 14));
      p.drawRect(QRectF(9, 7, 11, 14));
      p.setPen(Qt::NoPen);
      if (imageIndex == 28) {
        p.setPen(QPen(QColor(190, 40, 40), 2.2));
        p.drawLine(QPointF(10, 8), QPointF(19, 20));
        p.drawLine(QPointF(19, 8), QPointF(10, 20));
      } else if (imageIndex == 31) {
        p.setBrush(QColor(40, 140, 40));
        p.drawRect(QRectF(11.5, 13, 7, 2.5));
        p.drawRect(QRectF(13.75, 10.75, 2.5, 7));
      }
      break;
    case 24:  // invert
      p.setPen(outline);
      for (int i = 0; i < 3; ++i) {
        p.setBrush(i % 2 == 0 ? QColor(220, 30, 30) : QColor(160, 160, 160));
        p.drawEllipse(QRectF(2 + i * 7, 8, 6, 6));
      }
      break;
    default:
      p.setPen(outline);
      p.setBrush(QColor(230, 230, 230));
      p.drawRoundedRect(QRectF(4, 4, 16, 16), 3, 3);
      break;
  }
  return QIcon(pixmap);
}

struct IconSource {
  int Index;
  const char* Theme;
  QStyle::StandardPixmap Standard;  // SP_CustomBase: none
};

const IconSource kIconSources[] = {
    {1, "media-playback-pause", QStyle::SP_MediaPause},
    {2, "media-playback-start", QStyle::SP_MediaPlay},
    {3, "media-playback-stop", QStyle::SP_MediaStop},
    {4, "application-exit", QStyle::SP_DialogCloseButton},
    {7, "document-new", QStyle::SP_FileIcon},
    {8, "preferences-system", QStyle::SP_FileDialogDetailedView},
    {9, "help-contents", QStyle::SP_DialogHelpButton},
    {10, "go-last", QStyle::SP_MediaSeekForward},
    {11, "document-open", QStyle::SP_DialogOpenButton},
    {14, "document-save", QStyle::SP_DialogSaveButton},
    {15, "document-save-as", QStyle::SP_DialogSaveButton},
    {16, "list-add", QStyle::SP_CustomBase},
    {19, "list-remove", QStyle::SP_CustomBase},
    {21, "media-skip-forward", QStyle::SP_MediaSkipForward},
    {22, "", QStyle::SP_CustomBase},
    {23, "", QStyle::SP_CustomBase},
    {24, "", QStyle::SP_CustomBase},
    {25, "document-import", QStyle::SP_CustomBase},
    {26, "edit-undo", QStyle::SP_CustomBase},
    {27, "edit-redo", QStyle::SP_CustomBase},
    {28, "edit-cut", QStyle::SP_CustomBase},
    {29, "edit-copy", QStyle::SP_CustomBase},
    {30, "edit-paste", QStyle::SP_CustomBase},
    {31, "", QStyle::SP_CustomBase},
    {32, "go-up", QStyle::SP_ArrowUp},
    {33, "go-down", QStyle::SP_ArrowDown},
};

}  // namespace

QIcon CommandIcon(int imageIndex) {
  if (imageIndex < 0) return QIcon();
  for (const IconSource& source : kIconSources) {
    if (source.Index != imageIndex) continue;
    QIcon fallback = source.Standard != QStyle::SP_CustomBase
                         ? QApplication::style()->standardIcon(source.Standard)
                         : Drawn(imageIndex);
    if (fallback.isNull()) fallback = Drawn(imageIndex);
    if (*source.Theme == '\0') return fallback;
    return QIcon::fromTheme(QString::fromLatin1(source.Theme), fallback);
  }
  return Drawn(imageIndex);
}

QIcon TrayFrame(int frame) {
  QPixmap pixmap = Canvas(16);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Four lamps around a square; the lit one walks round with the frames.
  const QPointF centres[] = {{4, 4}, {12, 4}, {12, 12}, {4, 12}};
  p.setPen(QPen(QColor(50, 50, 50), 1));
  for (int i = 0; i < 4; ++i) {
    p.setBrush(i == (frame & 3) ? QColor(230, 20, 20) : QColor(150, 150, 150));
    p.drawEllipse(centres[i], 3.2, 3.2);
  }
  return QIcon(pixmap);
}

TCommands::TCommands(QWidget* window) : QObject(window), window_(window) {
  // A caption's "&" marks its Alt+letter key, a letter of its own in every menu that shows the
  // command: the main menu's, the program list's and the tray's.
  ActNew = Make("ActNew", "Файл", "&Новый", "Создать новую программу", 7, QKeySequence("Ctrl+N"));
  ActOpen =
      Make("ActOpen", "Файл", "&Открыть", "Открыть файл с программой", 11, QKeySequence("Ctrl+O"));
  ActAppend = Make("ActAppend", "Файл", "&Догрузить файл",
                   "Добавить последовательность из файла к имеющейся", 25, QKeySequence());
  ActSave = Make("ActSave", "Файл", "&Сохранить", "Сохранить текущую программу в файле", 14,
                 QKeySequence("Ctrl+S"));
  ActSaveAs = Make("ActSaveAs", "Файл", "Сохранить &как...",
                   "Сохранить текущую программу в новом файле", 15, QKeySequence());
  ActExit = Make("ActExit", "Файл", "&Выход", "Завершение работы", 4, QKeySequence());
  ActAdd = Make("ActAdd", "Hidden", "&Добавить шаг", "Добавить шаг программы к концу списка шагов",
                16, QKeySequence(Qt::Key_Insert));
  ActInsertStep = Make("ActInsertStep", "Hidden", "Вст&авить шаг перед",
                       "Вставить шаг перед выбранным", -1, QKeySequence("Shift+Ins"));
  // Both inserts show Shift+Ins, but only "before" owns the key: two actions on one key would
  // make it ambiguous and neither would run. The text after a tab is the menu's key column.
  ActInsertAfter = Make("ActInsertAfter", "Hidden", "Вставить шаг пос&ле\tShift+Ins",
                        "Вставить шаг после выбранного", -1, QKeySequence());
  ActRemove = Make("ActRemove", "Hidden", "&Удалить шаг", "Удалить текущий выбранный шаг", 19,
                   QKeySequence(Qt::Key_Delete));
  ActStart = Make("ActStart", "Сервис", "&Старт", "Начать/продолжить выполнение программы", 2,
                  QKeySequence(Qt::Key_F9));
  ActPause = Make("ActPause", "Сервис", "&Пауза", "Приостановить выполнение программы", 1,
                  QKeySequence(Qt::Key_F7));
  ActStop = Make("ActStop", "Сервис", "С&топ", "Остановить выполнение программы", 3,
                 QKeySequence(Qt::Key_F10));
  ActStep = Make("ActStep", "Сервис", "Выполнить &шаг", "Выполнить один шаг программы", 21,
                 QKeySequence(Qt::Key_F8));
  RunTo = Make("RunTo", "Сервис", "Выполнить д&о...",
               "Выполнять программу с текущего места до указанного", 10, QKeySequence());
  ActOn =
      Make("ActOn", "Hidden", "&Включить все", "Включить все каналы", 22, QKeySequence(Qt::Key_F4));
  ActOff = Make("ActOff", "Hidden", "Вы&ключить все", "Выключить все каналы", 23,
                QKeySequence(Qt::Key_F5));
  ActInv = Make("ActInv", "Hidden", "&Инвертировать все",
                "Изменить состояние всех каналов на противоположное", 24, QKeySequence(Qt::Key_F6));
  ActOptions =
      Make("ActOptions", "Сервис", "&Параметры", "Настройка параметров работы", 8, QKeySequence());
  ActHelp = Make("ActHelp", "Справка", "&Помощь", "Открыть справочную систему", 9,
                 QKeySequence(Qt::Key_F1));
    ActAbout =
      Make("ActAbout", "Справка", "&О программе", "Сведения о программе", -1, QKeySequence());
  ActNames = Make("ActNames", "Сервис", "Ка&налы...", "", -1, QKeySequence());
  ActUndo = Make("ActUndo", "Правка", "&Отменить", "Отменить последнее изменение программы", 26,
                 QKeySequence(QKeySequence::Undo));
  ActRedo = Make("ActRedo", "Правка", "По&вторить", "Повторить отменённое изменение программы", 27,
                 QKeySequence("Ctrl+Y"));
  ActRedo->setShortcuts({QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")});
  ActCut = Make("ActCut", "Правка", "Вы&резать", "Перенести выбранные шаги в буфер обмена", 28,
                QKeySequence(QKeySequence::Cut));
  ActCopy = Make("ActCopy", "Правка", "Ко&пировать", "Копировать выбранные шаги в буфер обмена", 29,
                 QKeySequence(QKeySequence::Copy));
  ActPaste = Make("ActPaste", "Правка", "Вс&тавить",
                  "Вставить шаги из буфера обмена после выбранных", 30,
                  QKeySequence(QKeySequence::Paste));
  ActDuplicate = Make("ActDuplicate", "Правка", "Ду&блировать",
                      "Повторить выбранные шаги сразу после них", 31, QKeySequence("Ctrl+D"));
  ActMoveUp = Make("ActMoveUp", "Правка", "Переместить вв&ерх",
                   "Переместить выбранные шаги на строку выше", 32, QKeySequence("Ctrl+Up"));
  ActMoveDown = Make("ActMoveDown", "Правка", "Переместить вни&з",
                     "Переместить выбранные шаги на строку ниже", 33, QKeySequence("Ctrl+Down"));
  // Del removes steps only from the program list and the channel panel (the window gives it to
  // them); in a field it edits the text.
  KeepKeyTo(ActRemove, {});
}

void TCommands::KeepKeyTo(QAction* action, std::initializer_list<QWidget*> widgets) {
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  window_->removeAction(action);
  for (QWidget* widget : widgets) widget->addAction(action);
}

QAction* TCommands::Make(const char* name, const char* category, const QString& caption,
                         const QString& hint, int image, const QKeySequence& key) {
  auto* action = new QAction(CommandIcon(image), caption, window_);
  action->setObjectName(QString::fromLatin1(name));
  action->setProperty("category", QString::fromUtf8(category));
  action->setToolTip(hint);
  action->setStatusTip(hint);
  action->setShortcut(key);
  action->setShortcutContext(Qt::WindowShortcut);
  action->setIconVisibleInMenu(true);
  window_->addAction(action);  // shortcuts work whatever menu or bar shows the command
  all_.push_back(action);
  return action;
}

void TCommands::Apply(const TEnabling& e) {
  const std::pair<QAction*, bool> states[] = {
      {ActStart, e.Start},
      {ActPause, e.Pause},
      {ActStop, e.Stop},
      {ActStep, e.Step},
      {RunTo, e.RunTo},
      {ActAppend, e.Append},
      {ActSaveAs, e.SaveAs},
      {ActSave, e.Save},
      {ActOpen, e.Open},
      {ActNew, e.New},
      {ActAdd, e.Add},
      {ActRemove, e.Remove},
      {ActInsertAfter, e.Insert},
      {ActInsertStep, e.Insert},
      {ActInv, e.OnOffInv},
      {ActOff, e.OnOffInv},
      {ActOn, e.OnOffInv},
      {ActOptions, e.Options},
      {ActUndo, e.Undo},
      {ActRedo, e.Redo},
      {ActCopy, e.Copy},
      {ActCut, e.Cut},
      {ActPaste, e.Paste},
      {ActDuplicate, e.Duplicate},
      {ActMoveUp, e.MoveUp},
      {ActMoveDown, e.MoveDown},
  };
  for (const auto& [action, enabled] : states) action->setEnabled(enabled);
}

void TCommands::Bind(QAction* action, std::function<void()> operation) {
  // Every trigger (menu, shortcut, button, Execute) brings the enabled states up to date first,
  // so that a command that became disabled since the last idle update does not run.
  connect(action, &QAction::triggered, this, [this, action, operation = std::move(operation)] {
    if (update_) update_();
    if (action->isEnabled()) operation();
  });
}

bool TCommands::Execute(QAction* action) {
  if (update_) update_();
  if (!action->isEnabled()) return false;
  action->trigger();
  return true;
}

void TCommands::FillMainMenu(QMenuBar* bar) {
  QMenu* file = bar->addMenu("&Файл");
  file->addActions({ActNew, ActOpen, ActAppend, ActSave, ActSaveAs});
  file->addSeparator();
  file->addAction(ActExit);
  QMenu* edit = bar->addMenu("Пра&вка");
  edit->addActions({ActUndo, ActRedo});
  edit->addSeparator();
  edit->addActions({ActCut, ActCopy, ActPaste, ActDuplicate});
  edit->addSeparator();
  edit->addActions({ActMoveUp, ActMoveDown});
  QMenu* program = bar->addMenu("&Программа");
  program->addActions({ActAdd, ActInsertStep, ActInsertAfter, ActRemove});
  program->addSeparator();
  program->addActions({ActStart, ActPause, ActStop});
  program->addSeparator();
  program->addActions({ActStep, RunTo});
  QMenu* service = bar->addMenu("&Сервис");
  service->addActions({ActOn, ActOff, ActInv});
  service->addSeparator();
  service->addActions({ActOptions, ActNames});
  QMenu* help = bar->addMenu("Спр&авка");
  help->addAction(ActHelp);
  help->addSeparator();
  help->addAction(ActAbout);
  // A menu being opened gets a fresh update, as the idle one may not have run since.
  for (QMenu* menu : {file, edit, program, service, help}) {
    menu->setObjectName(QString(menu->title()).remove(QLatin1Char('&')));
    connect(menu, &QMenu::aboutToShow, this, [this] {
      if (update_) update_();
    });
  }
}

void TCommands::FillProgramMenu(QMenu* menu) {
  menu->addActions({ActAdd, ActInsertStep, ActInsertAfter, ActRemove});
  menu->addSeparator();
  menu->addActions({ActCut, ActCopy, ActPaste, ActDuplicate});
  menu->addSeparator();
  menu->addActions({ActMoveUp, ActMoveDown});
  menu->addSeparator();
  menu->addActions({ActOn, ActOff, ActInv});
  connect(menu, &QMenu::aboutToShow, this, [this] {
    if (update_) update_();
  });
}

void TCommands::FillTrayMenu(QMenu* menu) {
  menu->addActions({ActStart, ActPause, ActStop});
  menu->addSeparator();
  menu->addAction(ActExit);
  connect(menu, &QMenu::aboutToShow, this, [this] {
    if (update_) update_();
  });
}

const std::vector<std::string>& TCommands::SpeedBarButtonNames() {
  static const std::vector<std::string> names = {
      "BtnNew",  "BtnOpen", "BtnSave", "BtnRun",  "BtnPause", "BtnStep",
      "BtnStop", "BtnAdd",  "BtnDel",  "BtnUndo", "BtnRedo",  "BtnHelp"};
  return names;
}

namespace {

// The tool bar's spacing as the design has it: buttons side by side, 3 pixels from the bar's
// edges, a 14-pixel gap between sections. Docked at the left or right edge the bar is the
// window's height long, which at the design height leaves no room for the style's usual
// spacing: the gaps shrink to a line there, so every button stays in view.
class TSpeedBarStyle : public QProxyStyle {
 public:
  static constexpr int kHandleExtent = 6;
  static constexpr int kVerticalGap = 1;

  using QProxyStyle::QProxyStyle;
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    switch (metric) {
      case PM_ToolBarItemSpacing:
      case PM_ToolBarItemMargin:
      case PM_ToolBarFrameWidth:
        return 0;
      case PM_ToolBarHandleExtent:
        return kHandleExtent;
      case PM_ToolBarSeparatorExtent: {
        const auto* bar = qobject_cast<const QToolBar*>(widget);
        const bool vertical = bar && bar->orientation() == Qt::Vertical;
        return vertical ? kVerticalGap
                        : TCommands::kSpeedBarDesignLefts[3] - TCommands::kSpeedBarDesignLefts[2] -
                              TCommands::kSpeedButtonSize;
      }
      default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }
};

void SetSpeedBarMargins(QToolBar* bar, Qt::Orientation orientation) {
  const int edge = TCommands::kSpeedBarDesignLefts[0];
  if (orientation == Qt::Horizontal)
    bar->setContentsMargins(edge, edge, edge, kSpeedBarHeight - edge - TCommands::kSpeedButtonSize);
  else
    bar->setContentsMargins(edge, 0, kSpeedBarHeight - edge - TCommands::kSpeedButtonSize, 0);
}

}  // namespace

void TCommands::FillSpeedBar(QToolBar* bar) {
  const std::vector<std::string>& names = SpeedBarButtonNames();
  QAction* const actions[] = {ActNew, ActOpen,   ActSave, ActStart, ActPause, ActStep,
                              ActStop, ActAdd, ActRemove, ActUndo, ActRedo,  ActHelp};
  auto* style = new TSpeedBarStyle;
  style->setParent(bar);
  bar->setStyle(style);
  SetSpeedBarMargins(bar, bar->orientation());
  connect(bar, &QToolBar::orientationChanged, bar,
          [bar](Qt::Orientation orientation) { SetSpeedBarMargins(bar, orientation); });
  for (size_t i = 0; i < names.size(); ++i) {
    // A gap wherever the design leaves one: before the "Сервис" and "Справка" sections, between
    // the run buttons and the add/remove pair, and before undo and redo.
    if (i > 0 && kSpeedBarDesignLefts[i] - kSpeedBarDesignLefts[i - 1] > kSpeedButtonSize) {
      // The gap asks the bar's style for its size, so it takes the bar's style.
      if (QWidget* gap = bar->widgetForAction(bar->addSeparator())) gap->setStyle(style);
    }
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromStdString(names[i]));
    button->setDefaultAction(actions[i]);
    button->setAutoRaise(true);
    // As Qt's own tool bar buttons: the keys of their commands reach them, Tab passes them by.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(kSpeedButtonSize, kSpeedButtonSize);
    button->setIconSize(QSize(24, 24));
    // The widget action is what a stored layout shows or hides, apart from the command.
    QAction* place = bar->addWidget(button);
    place->setObjectName(QString::fromStdString(names[i]) + "Place");
  }
}

void TCommands::TidySpeedBarSeparators(QToolBar* bar) {
  // A gap shows only between two shown buttons, and only once there.
  QAction* pending = nullptr;
  bool buttonBefore = false;
  for (QAction* action : bar->actions()) {
    if (action->isSeparator()) {
      action->setVisible(false);
      if (buttonBefore) pending = action;
      continue;
    }
    if (!action->isVisible()) continue;
    if (pending) pending->setVisible(true);
    pending = nullptr;
    buttonBefore = true;
  }
}

}  // namespace velkon
