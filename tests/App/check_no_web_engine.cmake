# Fails when the executable EXECUTABLE needs a Qt WebEngine library, directly or through the
# libraries it links: the web views are a module loaded on first use, so that starting the
# application loads no web engine.
execute_process(COMMAND ldd "${EXECUTABLE}" OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd could not list the libraries of ${EXECUTABLE}")
endif()
if(NOT libraries MATCHES "libQt6Widgets")
  message(FATAL_ERROR "ldd listed no Qt Widgets for ${EXECUTABLE}:\n${libraries}")
endif()
string(REGEX MATCHALL "[^\n]*WebEngine[^\n]*" web_engine "${libraries}")
if(web_engine)
  message(FATAL_ERROR "${EXECUTABLE} links Qt WebEngine:\n${web_engine}")
endif()
