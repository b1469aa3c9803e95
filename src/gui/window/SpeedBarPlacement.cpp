/*
 * Carries a tool bar and a status bar between a window's live state and stored settings, and keeps
 * the window's minimum size in step with them. Saving records the tool bar's edge, thickness and
 * shown buttons, then both bars' visibility; restoring takes edge and buttons in one call and
 * visibility in another. Buttons are matched by the names from TCommands: a tool button carries
 * the name itself, its action the name plus "Place". An event filter on the window recomputes the
 * minimum at each layout request.
 */
#include "gui/window/SpeedBarPlacement.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <string>
#include <vector>

#include "core/settings/IniStorage.h"
#include "core/settings/ToolBarLayout.h"
#include "gui/window/Commands.h"
#include "gui/window/WindowLayout.h"

namespace velkon {

namespace {

Qt::ToolBarArea AreaFor(int edge) {
  switch (edge) {
    case beBottom:
      return Qt::BottomToolBarArea;
    case beLeft:
      return Qt::LeftToolBarArea;
    case beRight:
      return Qt::RightToolBarArea;
    default:
      return Qt::TopToolBarArea;
  }
}

int EdgeFor(Qt::ToolBarArea area) {
  switch (area) {
    case Qt::BottomToolBarArea:
      return beBottom;
    case Qt::LeftToolBarArea:
      return beLeft;
    case Qt::RightToolBarArea:
      return beRight;
    default:
      return beTop;
  }
}

void SaveSpeedBarLayout(QMainWindow& window, QToolBar& bar, IniStorage& storage) {
  TToolBarLayout layout;
  const Qt::ToolBarArea area = window.toolBarArea(&bar);
  layout.Position = EdgeFor(area);
  const bool horizontal = area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
  // The bar's thickness, measured across its edge: the height when it lies along the top or
  // bottom, the width at a side.
  layout.Width = horizontal ? bar.height() : bar.width();
  for (const std::string& name : TCommands::SpeedBarButtonNames()) {
    auto* place = bar.findChild<QAction*>(QString::fromStdString(name) + "Place");
    auto* button = bar.findChild<QToolButton*>(QString::fromStdString(name));
    // The action's own visible flag is asked, not the button's: it stays true while the whole bar
    // is hidden, so hiding the bar does not lose its buttons.
    if (!place || !button || !place->isVisible()) continue;
    layout.Buttons.push_back({name, button->x(), button->y()});
  }
  SaveToolBarLayout(storage, layout);
}

}  // namespace

void RestoreSpeedBarLayout(QMainWindow& window, QToolBar& bar, IniStorage& storage) {
  const int screenDpi = window.screen() ? qRound(window.screen()->logicalDotsPerInch()) : 96;
  const std::vector<std::string>& names = TCommands::SpeedBarButtonNames();
  const TToolBarRestore restore =
      RestoreToolBarLayout(storage, EdgeFor(window.toolBarArea(&bar)), 96, screenDpi, names);
  // Adding a bar the window already has moves it to the given edge; this happens even when the
  // buttons are left as they are.
  window.addToolBar(AreaFor(restore.Position), &bar);
  if (!restore.ReplaceButtons) return;
  // Buttons keep the bar's own order; a stored place only decides whether a button is shown.
  std::vector<bool> shown(names.size(), false);
  // Indexes count into names; one outside it is skipped, and a repeated one changes nothing.
  for (const TToolButtonRestore& button : restore.Show)
    if (button.Index >= 0 && button.Index < static_cast<int>(names.size()))
      shown[button.Index] = true;
  for (size_t i = 0; i < names.size(); ++i)
    if (auto* place = bar.findChild<QAction*>(QString::fromStdString(names[i]) + "Place"))
      place->setVisible(shown[i]);
  TCommands::TidySpeedBarSeparators(&bar);
}

void RestoreBarsVisibility(QMainWindow& window, QToolBar& bar, IniStorage& storage) {
  bar.setVisible(storage.ReadBool(kSpeedBarVisibleKey, true));
  window.statusBar()->setVisible(storage.ReadBool(kStatusBarVisibleKey, true));
}

void SaveBars(QMainWindow& window, QToolBar& bar, IniStorage& storage) {
  SaveSpeedBarLayout(window, bar, storage);
  // isHidden tells of a bar hidden itself; isVisible would also be false while the window is
  // hidden, and both bars would be stored as off.
  storage.WriteBool(kSpeedBarVisibleKey, !bar.isHidden());
  storage.WriteBool(kStatusBarVisibleKey, !window.statusBar()->isHidden());
}

namespace {

// Sets the window's minimum whenever its layout changes: a bar moved to another edge, shown or
// hidden, the status bar shown or hidden.
class TMinimumSizeKeeper final : public QObject {
 public:
  TMinimumSizeKeeper(QMainWindow& window, QToolBar& bar)
      : QObject(&window), window_(window), bar_(bar) {
    window.installEventFilter(this);
    Update();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::LayoutRequest) Update();
    return QObject::eventFilter(watched, event);
  }

 private:
  void Update() {
    QSize need = window_.layout() ? window_.layout()->minimumSize() : QSize();
    if (!bar_.isHidden() && window_.toolBarArea(&bar_) != Qt::NoToolBarArea) {
      // The layout asks only for what the bar needs to show its overflow button.
      const QSize whole = bar_.sizeHint();
      // A bar at a side shares the window's height with the menu and the status bar: a 300 pixel
      // bar, a 22 pixel menu and a 19 pixel status bar need 341, more than kMinWindowHeight's 310.
      if (bar_.orientation() == Qt::Vertical) {
        int height = whole.height();
        if (QWidget* menu = window_.menuWidget(); menu && !menu->isHidden())
          height += menu->sizeHint().height();
        if (QStatusBar* status = window_.statusBar(); !status->isHidden())
          height += status->sizeHint().height();
        need.setHeight(std::max(need.height(), height));
      } else {
        need.setWidth(std::max(need.width(), whole.width()));
      }
    }
    const QSize minimum(std::max(kMinWindowWidth, need.width()),
                        std::max(kMinWindowHeight, need.height()));
    // Setting the minimum can bring another layout request, so an unchanged size is left alone.
    if (window_.minimumSize() != minimum) window_.setMinimumSize(minimum);
  }

  QMainWindow& window_;
  QToolBar& bar_;
};

}  // namespace

void KeepWholeAtMinimumSize(QMainWindow& window, QToolBar& bar) {
  new TMinimumSizeKeeper(window, bar);  // owned by the window
}

}  // namespace velkon
