/*
 * Gives each test the same starting state and flushes leftover deletions after it, while the
 * controller writes its callbacks as "name.call" lines into a list the test holds, so controllers
 * sharing one list show their relative order.
 */
#pragma once
// Shared helpers of the layer's tests: immediate animations, the fake clock, and a controller that records the
// calls UIKit makes on it.
#include "uikit/UIKit.h"

#include <QCoreApplication>
#include "ol_test_wait.h"

#include <gtest/gtest.h>

// Readable failures for Qt strings.
#include "qstring_print.h"

class UIKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set again before each test, so one that switches it off cannot affect the next.
        UIView::setAnimationsCompleteImmediately(true);
        UIClock::setFake(true);
    }
    void TearDown() override
    {
        UIClock::setFake(false);
        // Deletes objects still waiting from deleteLater(), which otherwise need an event loop to
        // run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

class RecordingController : public UIViewController {
public:
    RecordingController(QString name, QStringList* log) : m_name(std::move(name)), m_log(log) {}
    void viewDidLoad() override { m_log->append(m_name + ".viewDidLoad"); }
    void viewWillAppear(bool) override { m_log->append(m_name + ".viewWillAppear"); }
    void viewDidAppear(bool) override { m_log->append(m_name + ".viewDidAppear"); }
    void viewWillDisappear(bool) override { m_log->append(m_name + ".viewWillDisappear"); }
    void viewDidDisappear(bool) override { m_log->append(m_name + ".viewDidDisappear"); }
    void prepareForSegue(UIStoryboardSegue* segue, QObject*) override { m_log->append(m_name + ".prepare " + segue->identifier()); }
    // Only the identifier "refused" blocks a segue; the question itself is not logged.
    bool shouldPerformSegueWithIdentifier(const QString& id, QObject*) override { return id != QStringLiteral("refused"); }

private:
    QString m_name;
    // Not owned: the list must outlive the controller.
    QStringList* m_log;
};
