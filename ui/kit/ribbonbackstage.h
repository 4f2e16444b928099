// The backstage view opened by the ribbon's system button: a list of commands and pages on the
// left, the selected page on the right, covering the window's client area. A page's widget is
// made the first time the page is shown.
#pragma once

#include <QIcon>
#include <QWidget>
#include <functional>
#include <vector>

class CommandRegistry;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

class RibbonBackstage final : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*(QWidget* parent)>;

    RibbonBackstage(CommandRegistry* commands, QWidget* parent);
    RibbonBackstage(const RibbonBackstage&) = delete;
    RibbonBackstage& operator=(const RibbonBackstage&) = delete;

    // A command: selecting it closes the backstage and runs the command.
    void AddCommand(int id);
    void AddPage(int id, const QString& caption, PageFactory factory, bool isDefault,
                 const QIcon& icon = {});

    void Open();
    void Close();
    bool IsOpen() const { return isVisible(); }
    // The page's widget, or nullptr while it was never shown.
    QWidget* PageWidget(int id) const;
    int CurrentPage() const { return m_current; }
    void ShowPage(int id);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Page {
        int id;
        PageFactory factory;
        QToolButton* button;
        QWidget* widget;
    };

    CommandRegistry* m_commands;
    QVBoxLayout* m_list = nullptr;
    QStackedWidget* m_stack = nullptr;
    std::vector<Page> m_pages;
    int m_default = 0;
    int m_current = 0;
};
