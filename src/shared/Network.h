#pragma once

class QNetworkAccessManager;

// The one HTTP client of the process, made on first use on the GUI thread.
// Every transfer gives up after 60 seconds.
QNetworkAccessManager &network();
