// How a self-contained page is made from its template: each marker (a
// comment such as /*page.css*/) replaced by the text it stands for, and the
// data marker by the page's JSON data, escaped so that no text of a
// transcript can end the script element that holds it. The match report
// and any other page of the kit are written through it.
#pragma once

#include <functional>
#include <span>
#include <string_view>

namespace match_report {

using page_out = std::function<void(std::string_view)>;

// A marker of the template, and what goes in its place.
struct page_part {
  std::string_view marker;
  std::string_view text;
};

// The template `html` to `out`, in pieces: `parts` in place of their
// markers, and what `data` writes in place of `data_marker`.
void fill_page(std::string_view html, std::span<const page_part> parts,
               std::string_view data_marker, const std::function<void(const page_out&)>& data,
               const page_out& out);

// A page of the kit, made in its frame (page_frame.html): the style and the
// script every page shares and `own`, the page's own style and script, in
// place of their markers, and what `data` writes in place of the frame's
// data marker.
void fill_kit_page(std::string_view html, std::span<const page_part> own,
                   const std::function<void(const page_out&)>& data, const page_out& out);

}  // namespace match_report
