# The real index.html with the measuring script after the page's own: cmake -DEIN=… -DAUS=… -P
file(READ ${EIN} seite)
string(REPLACE "<script src=\"app.js\"></script>"
               "<script src=\"app.js\"></script>\n  <script src=\"messen.js\"></script>" neu "${seite}")
if(neu STREQUAL seite)
  message(FATAL_ERROR "no app.js script tag in ${EIN}")
endif()
file(WRITE ${AUS} "${neu}")
