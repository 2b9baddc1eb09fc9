# level_bench: write and read speed of level documents. Included by bench/CMakeLists.txt when present.
if(NOT TARGET benchmark::benchmark)
  find_package(benchmark REQUIRED)
endif()
find_package(nlohmann_json QUIET)
add_executable(level_bench ${CMAKE_CURRENT_LIST_DIR}/level_bench.cpp)
target_include_directories(level_bench PRIVATE ${PROJECT_SOURCE_DIR})
find_package(simdjson REQUIRED CONFIG)
# simdjson on-demand walking the same document into the same records: the peer the reader is held to.
target_link_libraries(level_bench PRIVATE plovik_level_document simdjson::simdjson benchmark::benchmark plovik_warnings)
if(nlohmann_json_FOUND)
  # The general-purpose JSON library the rest of the code uses, as the peer to beat.
  target_link_libraries(level_bench PRIVATE nlohmann_json::nlohmann_json)
  target_compile_definitions(level_bench PRIVATE PLOVIK_BENCH_NLOHMANN=1)
endif()
