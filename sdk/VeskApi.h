#pragma once
// Import and export markers of the platform's libraries. A library that defines
// one of the *_EXPORTS macros exports its functions; everyone else imports them.
#define VESK_DLLEXPORT __declspec(dllexport)
#define VESK_DLLIMPORT __declspec(dllimport)
