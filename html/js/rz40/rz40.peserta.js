// Role script of a bidder's service page.
(function () {
  if (window.RZ40 && window.RZ40.announce) { window.RZ40.announce('peserta', 'Quelto: peserta'); }
})();
