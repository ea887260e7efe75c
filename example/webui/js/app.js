// Fills the status table from the server's status.cgi, every five seconds.
function refresh() {
  var request = new XMLHttpRequest();
  request.onload = function () {
    var status = JSON.parse(request.responseText);
    ["uptime", "address", "firmware"].forEach(function (name) {
      document.getElementById(name).textContent = status[name];
    });
  };
  request.open("GET", "/status.cgi");
  request.send();
  setTimeout(refresh, 5000);
}
