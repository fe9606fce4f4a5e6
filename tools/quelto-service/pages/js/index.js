// The landing page: asks the service who the access token belongs to and goes on to the
// bidder's or the committee's page.
(function () {
  var P = window.QueltoPages;
  var T = P.T;
  P.applyTexts();
  if (!P.token()) {
    P.say('page-message', T.noToken, 'error');
    return;
  }
  P.api('/api/me').then(function (answer) {
    var role = answer.user && answer.user.role;
    if (role !== 'peserta' && role !== 'panitia') {
      P.say('page-message', P.fill(T.unknownRole, role || '-'), 'error');
      return;
    }
    location.replace('/app/' + role + '.html?access_token=' + encodeURIComponent(P.token()));
  }, function (error) {
    P.say('page-message', P.fill(T.landingFailed, error.message), 'error');
  });
})();
