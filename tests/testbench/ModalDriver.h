#pragma once
// Answers the next modal dialog of a kind: fn runs on the dialog once it is the active modal
// widget (the command that opened it is still inside exec()).

#include <QApplication>
#include <QTimer>
#include <functional>

template <typename T> void OnNextModal(std::function<void(T *)> fn, int timeoutMs = 10000)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto *waited = new int(0);
    QObject::connect(timer, &QTimer::timeout, [timer, fn, waited, timeoutMs] {
        *waited += 10;
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            delete waited;
            fn(d);
        } else if (*waited > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            delete waited;
        }
    });
    timer->start();
}
