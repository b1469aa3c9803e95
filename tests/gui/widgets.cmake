velkon_add_qtest(window_widgets_tests ${CMAKE_CURRENT_LIST_DIR}/widgets/WidgetsTest.cpp)
