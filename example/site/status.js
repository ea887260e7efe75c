function refresh() {
  var request = new XMLHttpRequest();
  request.onreadystatechange = function () {
    if (request.readyState === 4 && request.status === 200) {
      var fields = request.responseText.split(",");
      document.getElementById("uptime").innerHTML = fields[0];
      document.getElementById("address").innerHTML = fields[1];
    }
  };
  request.open("GET", "status.cgi", true);
  request.send(null);
  setTimeout(refresh, 5000);
}
