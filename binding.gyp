{
  "variables": {
    "bitmap32_sanitize%": "0"
  },
  "targets": [
    {
      "target_name": "bitmap32",
      "sources": ["<!@(node tools/list-sources.js)"],
      "cflags_cc!": ["-fno-exceptions", "-std=gnu++17", "-std=gnu++20"],
      "cflags_cc": ["-std=c++20", "-fno-exceptions", "-Wall", "-Wextra", "-Wno-unused-parameter", "-Wno-cast-function-type"],
      "cflags": ["-O3", "<!@(node tools/croaring.js --cflags)"],
      "libraries": ["<!@(node tools/croaring.js --libs)"],
      "conditions": [
        ["bitmap32_sanitize==1", {
          "cflags": ["-fsanitize=address,undefined", "-fno-sanitize-recover=undefined", "-fno-omit-frame-pointer", "-O1", "-g"],
          "cflags_cc": ["-fsanitize=address,undefined", "-fno-sanitize-recover=undefined", "-fno-omit-frame-pointer"],
          "ldflags": ["-fsanitize=address,undefined"]
        }]
      ]
    }
  ]
}
