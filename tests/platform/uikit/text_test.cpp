// Text input: the delegate's veto on typing, pasting and deleting; keyboard notifications from focus.
#include "uikit_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTest>

namespace {

// Digits only, at most 11 of them (the shape of a mobile number field).
class DigitsOnly : public QObject, public UITextFieldDelegate {
public:
    QList<NSRange> asked;
    bool textFieldShouldChangeCharactersInRange(UITextField* f, const NSRange& r, const QString& s) override
    {
        asked.append(r);
        for (QChar c : s)
            if (!c.isDigit())
                return false;
        return f->text().size() - r.length + s.size() < 12;
    }
};

TEST_F(UIKitTest, TextFieldAsksTheDelegateBeforeEveryChange)
{
    UIWindow window;
    window.makeKeyAndVisible();
    auto* field = new UITextField(CGRect(0, 0, 200, 30));
    window.addSubview(field);
    DigitsOnly rules;
    field->setDelegate(&rules);

    QTest::keyClicks(field->editor(), "12a34");
    EXPECT_EQ(field->text(), "1234") << "a letter is refused";
    EXPECT_EQ(rules.asked.last(), NSMakeRange(3, 0));

    field->setText("123456789");
    field->editor()->setCursorPosition(9);
    QApplication::clipboard()->setText("999");
    EXPECT_FALSE(field->insertText("999")) << "pasting past 11 digits is refused";
    EXPECT_EQ(field->text(), "123456789");
    EXPECT_TRUE(field->insertText("99"));
    EXPECT_FALSE(field->insertText("9")) << "the twelfth digit is refused";

    QTest::keyClick(field->editor(), Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "1234567899");
    EXPECT_EQ(rules.asked.last(), NSMakeRange(10, 1));
}

TEST_F(UIKitTest, FocusOnATextFieldRaisesTheKeyboardNotifications)
{
    UIWindow window;
    window.makeKeyAndVisible();
    window.activateWindow();
    auto* field = new UITextField(CGRect(0, 0, 200, 30));
    window.addSubview(field);
    QObject observer;
    QStringList seen;
    QRectF endFrame;
    for (const QString& name : {UIKeyboardWillShowNotification, UIKeyboardWillHideNotification})
        NSNotificationCenter::defaultCenter()->addObserver(&observer, name, [&](const NSNotification& n) {
            seen.append(n.name);
            endFrame = n.userInfo.value(UIKeyboardFrameEndUserInfoKey).toRectF();
        });
    UIApplication::setKeyboardHeight(250);
    field->becomeFirstResponder();
    ASSERT_TRUE(oltest::waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen.first(), UIKeyboardWillShowNotification);
    EXPECT_EQ(endFrame, QRectF(0, 667 - 250, 375, 250));
    field->resignFirstResponder();
    ASSERT_TRUE(oltest::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.last(), UIKeyboardWillHideNotification);
    UIApplication::setKeyboardHeight(216);
}

// VIEW shown alone in WINDOW, the window active and its focus settled (nothing focused by the activation).
void showActive(UIWindow& window, UIView* view)
{
    window.addSubview(view);
    window.makeKeyAndVisible();
    window.activateWindow();
    ASSERT_TRUE(oltest::waitUntil([&] { return window.isActiveWindow(); }));
    QCoreApplication::processEvents();
}

// As on a touch screen, a field starts editing when it is tapped or asked to, never because its window became the
// active one: the window system hands an activated window's focus to its first focusable widget, and a field that
// took it would begin editing (a search bar would lay its mask over the screen) without anybody touching it.
TEST_F(UIKitTest, AWindowsActivationStartsNoEditing)
{
    struct Asked : QObject, UITextFieldDelegate {
        int begins = 0;
        bool textFieldShouldBeginEditing(UITextField*) override { return ++begins > 0; }
    } asked;
    UIWindow window;
    auto* field = new UITextField(CGRect(0, 0, 200, 30));
    field->setDelegate(&asked);
    showActive(window, field);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(asked.begins, 0);

    QTest::mouseClick(field->editor(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(field->isFirstResponder()) << "a tap starts editing";
    EXPECT_EQ(asked.begins, 1);
    field->resignFirstResponder();
    field->becomeFirstResponder();
    EXPECT_TRUE(field->isFirstResponder()) << "and so does asking";
}

// A text view's tap asks its delegate as becomeFirstResponder does (once each), and a refusal keeps the focus off:
// a delegate that clears a hint on beginning must hear of a tap too, or typed text lands after the hint.
TEST_F(UIKitTest, ATextViewsTapAsksItsDelegateToBegin)
{
    struct Asked : QObject, UITextViewDelegate {
        int begins = 0;
        bool allow = true;
        bool textViewShouldBeginEditing(UITextView*) override { return ++begins, allow; }
    } asked;
    UIWindow window;
    auto* view = new UITextView(CGRect(0, 0, 200, 90));
    view->setDelegate(&asked);
    showActive(window, view);

    asked.allow = false;
    QTest::mouseClick(view->editor()->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(asked.begins, 1);
    EXPECT_TRUE(oltest::waitUntil([&] { return !view->isFirstResponder(); })) << "a refused tap leaves the view alone";
    EXPECT_FALSE(view->becomeFirstResponder());
    EXPECT_EQ(asked.begins, 2);

    asked.allow = true;
    QTest::mouseClick(view->editor()->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(view->isFirstResponder()) << "a tap starts editing";
    EXPECT_EQ(asked.begins, 3);
    view->resignFirstResponder();
    EXPECT_TRUE(view->becomeFirstResponder());
    EXPECT_TRUE(view->isFirstResponder()) << "and so does asking";
    EXPECT_EQ(asked.begins, 4) << "asked once, not again when the focus arrives";
}

// The delete key on both inputs: a selection goes whole, a caret takes the character before it, and at the start
// of the text nothing happens (and the delegate is not asked).
TEST_F(UIKitTest, DeleteBackwardRemovesTheSelectionOrTheCharacterBeforeTheCaret)
{
    struct Case {
        int start, length;
        QString after;
        bool changed;
    };
    const Case cases[] = {
        {1, 2, "ade", true}, // "bc" selected
        {3, 0, "abde", true}, // caret after "c"
        {0, 0, "abcde", false}, // caret at the start
    };
    UIWindow window;
    for (const Case& c : cases) {
        auto* field = new UITextField(CGRect(0, 0, 200, 30));
        auto* view = new UITextView(CGRect(0, 40, 200, 80));
        window.addSubview(field);
        window.addSubview(view);
        field->setText("abcde");
        view->setText("abcde");
        if (c.length > 0)
            field->editor()->setSelection(c.start, c.length);
        else
            field->editor()->setCursorPosition(c.start);
        QTextCursor cursor = view->editor()->textCursor();
        cursor.setPosition(c.start);
        cursor.setPosition(c.start + c.length, QTextCursor::KeepAnchor);
        view->editor()->setTextCursor(cursor);

        EXPECT_EQ(field->deleteBackward(), c.changed) << c.start << "+" << c.length;
        EXPECT_EQ(field->text(), c.after) << c.start << "+" << c.length;
        EXPECT_EQ(view->deleteBackward(), c.changed) << c.start << "+" << c.length;
        EXPECT_EQ(view->text(), c.after) << c.start << "+" << c.length;
    }
}

// A text set by code leaves the caret at its end in both kinds of input: typing goes on from there (a bar opened
// with "回复name：" takes the answer after it).
TEST_F(UIKitTest, SettingTheTextPutsTheCaretAtItsEnd)
{
    UIWindow window;
    auto* field = new UITextField(CGRect(0, 0, 200, 30));
    auto* view = new UITextView(CGRect(0, 40, 200, 80));
    window.addSubview(field);
    window.addSubview(view);
    for (UITextInput* input : {static_cast<UITextInput*>(field), static_cast<UITextInput*>(view)}) {
        input->setText(QStringLiteral("回复小明："));
        EXPECT_EQ(input->selectedRange().location, 5);
        input->insertText(QStringLiteral("好的"));
        EXPECT_EQ(input->text(), QStringLiteral("回复小明：好的"));
    }
}

} // namespace

namespace {
// What the text view showed its delegate at each change: the committed text and the composing text.
class ChangeLog : public QObject, public UITextViewDelegate {
public:
    QStringList texts, composing;
    QList<NSRange> asked;
    bool textViewShouldChangeTextInRange(UITextView*, const NSRange& r, const QString&) override
    {
        asked.append(r);
        return true;
    }
    void textViewDidChange(UITextView* v) override
    {
        texts.append(v->text());
        composing.append(v->markedText());
    }
};

// What the editor draws at the caret of its current block beside its text.
QString drawnComposingText(UITextView* view) { return view->editor()->textCursor().block().layout()->preeditAreaText(); }

void sendInputMethod(UITextView* view, const QString& composing, const QString& commit)
{
    QInputMethodEvent e(composing, {});
    e.setCommitString(commit);
    QApplication::sendEvent(view->editor(), &e);
}
} // namespace

// An input method's composing text is drawn but is no part of the text until committed; the delegate sees both at
// every change, is asked only about committed text, and text committed while a new composition starts keeps it.
TEST_F(UIKitTest, TextViewKeepsTheInputMethodsComposingTextApartUntilCommitted)
{
    UIWindow window;
    window.makeKeyAndVisible();
    auto* view = new UITextView(CGRect(0, 0, 200, 80));
    window.addSubview(view);
    ChangeLog log;
    view->setDelegate(&log);
    view->becomeFirstResponder();

    sendInputMethod(view, "ni", {});
    EXPECT_TRUE(view->hasMarkedText());
    EXPECT_EQ(view->markedText(), "ni");
    EXPECT_EQ(view->text(), "") << "composing text is not yet text";
    EXPECT_EQ(drawnComposingText(view), "ni");
    EXPECT_TRUE(log.asked.isEmpty()) << "nothing is asked before a commit";

    sendInputMethod(view, {}, QStringLiteral("你"));
    EXPECT_FALSE(view->hasMarkedText());
    EXPECT_EQ(view->text(), QStringLiteral("你"));
    ASSERT_FALSE(log.texts.isEmpty());
    EXPECT_EQ(log.texts.last(), QStringLiteral("你"));
    EXPECT_EQ(log.composing.last(), "") << "the commit ends the composition before the delegate hears of it";
    EXPECT_EQ(log.asked, QList<NSRange>{NSMakeRange(0, 0)});

    // One event commits "好" and starts composing "ma": the text takes the one, the editor draws the other.
    sendInputMethod(view, "ma", QStringLiteral("好"));
    EXPECT_EQ(view->text(), QStringLiteral("你好"));
    EXPECT_EQ(view->markedText(), "ma");
    EXPECT_EQ(drawnComposingText(view), "ma") << "the new composition is not lost with the commit";
    EXPECT_EQ(log.texts.last(), QStringLiteral("你好"));
    EXPECT_EQ(log.composing.last(), "ma");

    // A composition given up leaves the text as it was and tells the delegate the composing text is gone.
    const qsizetype changes = log.texts.size();
    sendInputMethod(view, {}, {});
    EXPECT_FALSE(view->hasMarkedText());
    EXPECT_EQ(view->text(), QStringLiteral("你好"));
    EXPECT_EQ(drawnComposingText(view), "");
    EXPECT_GT(log.texts.size(), changes);
    EXPECT_EQ(log.composing.last(), "");
}

namespace {
// What the text view showed its delegate at each change: the text and whether a composition was still open.
class MarkedChangeLog : public UITextViewDelegate {
public:
    QList<QPair<QString, bool>> changes;
    void textViewDidChange(UITextView* v) override { changes.append({v->text(), v->hasMarkedText()}); }
};
} // namespace

// An input method's composition (pinyin being typed) is marked text: it is not part of the text while it lasts,
// and the commit that ends it reaches the delegate with the composition already over, so a length rule that waits
// for the composition to end applies to the committed characters.
TEST_F(UIKitTest, TextViewTellsMarkedTextFromCommittedText)
{
    UIWindow window;
    window.makeKeyAndVisible();
    auto* view = new UITextView(CGRect(0, 0, 200, 80));
    window.addSubview(view);
    MarkedChangeLog log;
    view->setDelegate(&log);
    view->becomeFirstResponder();
    view->insertText(QStringLiteral("说"));

    QInputMethodEvent composing(QStringLiteral("nihao"), {});
    QApplication::sendEvent(view->editor(), &composing);
    EXPECT_TRUE(view->hasMarkedText());
    EXPECT_EQ(view->markedText(), "nihao");
    EXPECT_EQ(view->text(), QStringLiteral("说")) << "the composition is not text yet";

    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("你好"));
    QApplication::sendEvent(view->editor(), &committed);
    EXPECT_FALSE(view->hasMarkedText());
    EXPECT_EQ(view->text(), QStringLiteral("说你好"));
    ASSERT_FALSE(log.changes.isEmpty());
    EXPECT_EQ(log.changes.last(), qMakePair(QStringLiteral("说你好"), false));
    view->setDelegate(nullptr);
}
